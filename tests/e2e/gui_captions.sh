#!/usr/bin/env bash
# The captions the window system shows for the program's windows under a
# virtual X server: each exactly the window's own, with nothing appended
# (the input box of the save-preset button, its message boxes, the window).
set -euo pipefail

: "${BUILD_DIR:?}"
source "$(dirname "$0")/lib/xsession.bash"

# Every window's name, one a line.
window_names() {
  local window
  for window in $(xdotool search --name '.' 2>/dev/null); do xdotool getwindowname "$window"; done
}
# (xdotool's own search misses names beyond ASCII.)
window_named() { window_names | grep -qxF "$1"; }
# answer KEY: the key to the box just shown, once it has the focus.
answer() { sleep 0.5; xdotool key "$1"; }

make_user_folders
mkdir -p "$work/app"
cp "$BUILD_DIR/sorvane-request" "$BUILD_DIR/profile.txt" "$work/app/"
chmod -R a+rwX "$work/app"
start_display

as_user "$work/app/sorvane-request" &
pid=$!
wait_for 30 window_shown || fail "the window did not show"
sleep 0.5
click_at $((20 + 452 + 28)) $((20 + 288 + 28)) # the save-preset button
wait_for 10 box_shown || fail "no announcement box: $(window_names)"
answer Return
wait_for 10 window_named "おまかせ名の入力" || fail "no input box captioned exactly おまかせ名の入力: $(window_names)"
answer Escape
wait_for 10 box_shown || fail "no box after the input box: $(window_names)"
answer Return
wait_for 10 no_box_shown || fail "a box stayed open: $(window_names)"
press_close
wait_for 20 process_ended "$pid" || fail "the program did not end after close"
wait "$pid" || fail "exit code $?"
echo "gui captions: the input box and message boxes carry exactly their own captions"
