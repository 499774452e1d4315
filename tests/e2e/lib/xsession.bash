# Shared by the end-to-end scripts that drive the real program under a
# virtual X server: $work, the script's temporary folder, goes at the end
# with the X server, after the script's own cleanup() if it has one.
# shellcheck shell=bash

server_pid=
work=$(mktemp -d)
chmod 755 "$work"
cleanup() { :; }
trap 'cleanup; stop_display; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A private X server that any local user may use. The server takes the first
# free display number itself and tells it, so scripts running at once never
# end up on the same server. It does not reset when its last client leaves:
# a program connecting during a reset is refused now and then.
start_display() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset 3>"$work/display" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    if [ "$(wc -l <"$work/display")" -ge 1 ]; then
      export DISPLAY=":$(head -n 1 "$work/display")"
      xdotool getmouselocation >/dev/null 2>&1 && return 0
    fi
    sleep 0.1
  done
  fail "no X server could be started"
}

stop_display() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
}

# as_user COMMAND...: runs as an ordinary user when this script runs as root,
# in place of the calling shell (so a background call's $! is the program's).
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
      env DISPLAY="$DISPLAY" PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-}" \
      XDG_RUNTIME_DIR="$work/runtime" "$@"
  else
    exec env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$@"
  fi
}

# Prepares $work/home and $work/runtime for as_user.
make_user_folders() {
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  chmod -R a+rwX "$work/home"
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$work/runtime"; fi
}

# The window stands at its built position (20, 20) on a first start.
click_at() { xdotool mousemove "$1" "$2" click 1; }
press_go() { click_at $((20 + 452 + 28)) $((20 + 34 + 120)); }
press_close() { click_at $((20 + 488 + 9)) $((20 + 3 + 7)); }

wait_for() { # wait_for SECONDS TEST...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Windows titled with the program's name: the main window, and its message boxes.
program_windows() { xdotool search --name '^Sorvane! Request$' 2>/dev/null | wc -l; }
window_shown() { [ "$(program_windows)" -ge 1 ]; }
box_shown() { [ "$(program_windows)" -ge 2 ]; }
no_box_shown() { [ "$(program_windows)" -eq 1 ]; }

process_ended() { ! kill -0 "$1" 2>/dev/null; }
