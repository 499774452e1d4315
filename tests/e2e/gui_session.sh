#!/usr/bin/env bash
# The real program under a virtual X server, driven like a person would:
# started with a source on its command line, Go pressed, closed with its close
# button; once from a portable folder and once from an install, run as an
# ordinary user with its own configuration folder. Also its command line:
# --help and --version without a display, no display at all, and sources
# that look like options.
set -euo pipefail

: "${BUILD_DIR:?}"
source "$(dirname "$0")/lib/xsession.bash"

# choose_format SETTINGS_FILE: a settings file that keeps the source's format,
# as a first start's Go asks for a chosen format.
choose_format() {
  mkdir -p "$(dirname "$1")"
  printf '[SET3]\nC3_01=0\n' >"$1"
  chmod -R a+rwX "$(dirname "$1")"
}

# session PROGRAM SOURCE: one start, a conversion of SOURCE, and a close.
session() {
  local program="$1" source="$2" output
  output="$(dirname "$source")/変換 ～ $(basename "$source")"
  as_user "$program" "$source" &
  local pid=$!
  wait_for 30 window_shown || fail "the window did not show"
  sleep 0.5
  press_go
  wait_for 60 test -s "$output" || fail "no output $output"
  sleep 0.5
  press_close
  wait_for 20 process_ended "$pid" || fail "the program did not end after close"
  wait "$pid" || fail "exit code $?"
  [ "$(stat -c %Y "$output")" = "$(stat -c %Y "$source")" ] || fail "the output lacks the source's date"
}

check_settings() { # check_settings FILE
  [ -f "$1" ] || fail "no settings file at $1"
  grep -q '^\[SET\]' "$1" && grep -q '^M_LEFT=20' "$1" && grep -q '^C3_05=-1' "$1" \
    || fail "unexpected settings file: $(cat "$1")"
}

# Without any display: --help and --version answer, a start says why it cannot.
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
no_display "$BUILD_DIR/sorvane-request" --help >"$work/help" || fail "--help: exit code $?"
head -n 1 "$work/help" | grep -q '^Usage: sorvane-request ' || fail "--help printed: $(cat "$work/help")"
version=$(no_display "$BUILD_DIR/sorvane-request" --version) || fail "--version: exit code $?"
[ "$version" = "sorvane-request $("$BUILD_DIR/sorvane-batch" --version | cut -d' ' -f2)" ] \
  || fail "--version printed: $version"
for display in "" ":1999"; do
  status=0
  no_display env ${display:+DISPLAY=$display} "$BUILD_DIR/sorvane-request" a.wav 2>"$work/stderr" || status=$?
  [ "$status" -eq 1 ] || fail "no display '$display': exit code $status, expected 1"
  grep -q '^sorvane-request: no display could be opened' "$work/stderr" \
    || fail "no display '$display': standard error was: $(cat "$work/stderr")"
done

mkdir -p "$work/home" "$work/runtime" "$work/music"
chmod 700 "$work/runtime"
ffmpeg -nostdin -v error -f lavfi -i sine=duration=0.5 "$work/music/tone.wav"
touch -d '2001-02-03 04:05:06' "$work/music/tone.wav"
chmod -R a+rwX "$work/home" "$work/music"
[ "$(id -u)" -eq 0 ] && chown nobody "$work/runtime"
start_display

# Portable: the program with its preset file in a folder of its own.
mkdir -p "$work/portable"
cp "$BUILD_DIR/sorvane-request" "$BUILD_DIR/profile.txt" "$work/portable/"
choose_format "$work/portable/Sorvane_R.ini"
chmod -R a+rwX "$work/portable"
session "$work/portable/sorvane-request" "$work/music/tone.wav"
check_settings "$work/portable/Sorvane_R.ini"
rm -f "$work/music/変換 ～ tone.wav"

# Sources that Qt would take for its own options (-reverse, -style x), and a
# "--" that ends the options: every folder named is converted, the folder "--"
# is not named.
mkdir -p "$work/args"
for folder in -reverse -style x -- --help; do
  mkdir "$work/args/$folder"
  cp "$work/music/tone.wav" "$work/args/$folder/"
done
chmod -R a+rwX "$work/args"
(cd "$work/args" && as_user "$work/portable/sorvane-request" -reverse -style x -- --help) &
pid=$!
wait_for 30 window_shown || fail "the window did not show"
sleep 0.5
press_go
for folder in -reverse -style x --help; do
  wait_for 60 test -s "$work/args/$folder/変換 ～ tone.wav" || fail "the source in $folder was not converted"
done
sleep 0.5
press_close
wait_for 20 process_ended "$pid" || fail "the program did not end after close"
wait "$pid" || fail "exit code $?"
[ ! -e "$work/args/--/変換 ～ tone.wav" ] || fail "the \"--\" ending the options was taken as a source"

# Installed: a read-only prefix, files under the user's configuration folder.
cmake --install "$BUILD_DIR" --prefix "$work/prefix" >/dev/null
chmod -R a+rX,a-w "$work/prefix"
export XDG_CONFIG_HOME="$work/home/config"
choose_format "$XDG_CONFIG_HOME/sorvane-request/Sorvane_R.ini"
session "$work/prefix/bin/sorvane-request" "$work/music/tone.wav"
check_settings "$XDG_CONFIG_HOME/sorvane-request/Sorvane_R.ini"
[ -s "$XDG_CONFIG_HOME/sorvane-request/profile.txt" ] || fail "the shipped presets were not seeded"
# No preset file anywhere: the error box names it, OK ends the program with 0.
mkdir -p "$work/bare"
cp "$BUILD_DIR/sorvane-request" "$work/bare/"
chmod -R a+rwX "$work/bare"
export XDG_CONFIG_HOME="$work/home/bare-config"
as_user "$work/bare/sorvane-request" &
pid=$!
wait_for 30 xdotool search --name '^Sorvane! Request$' >/dev/null || fail "no error box"
sleep 0.5
xdotool key Return
wait_for 20 process_ended "$pid" || fail "the program did not end after the error box"
wait "$pid" || fail "exit code $? after the error box"
[ ! -e "$work/bare/Sorvane_R.ini" ] && [ ! -e "$XDG_CONFIG_HOME/sorvane-request/Sorvane_R.ini" ] \
  || fail "a settings file was written"
echo "gui session: command line, portable and installed layouts and the missing preset file passed"
