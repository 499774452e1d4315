#!/usr/bin/env bash
# The real program asked to end by the system (SIGTERM, SIGINT, SIGHUP) under
# a virtual X server, with a settings file it may not write: during a run,
# with the error box of a failed close open, and idle. Each time it ends with
# status 0 and says on standard error why the settings were not saved. The
# converter it starts holds no descriptor of the program's.
set -euo pipefail

: "${BUILD_DIR:?}"
source "$(dirname "$0")/lib/xsession.bash"
cleanup() {
  if [ -s "$work/app/converter.pid" ]; then kill "$(cat "$work/app/converter.pid")" 2>/dev/null || true; fi
}

# Runs "$@" (a function that execs, or a program) with nothing open but
# standard input, output and error, so any other descriptor it passes on is
# one it opened itself.
with_standard_streams_only() {
  local fd
  for fd in /proc/$BASHPID/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ]; then eval "exec $fd>&-" 2>/dev/null || true; fi
  done
  "$@"
}

# launch SOURCE...: the program in the background; $pid is its process.
launch() {
  (with_standard_streams_only as_user "$work/app/sorvane-request" "$@") 2>"$work/stderr" &
  pid=$!
}

# start SOURCE...: launch, and wait for the window.
start() {
  launch "$@"
  wait_for 30 window_shown || fail "the window did not show: $(cat "$work/stderr")"
  sleep 0.5
}

# ends_after SIGNAL: the signal ends the program with status 0, and standard
# error names the settings file that could not be written.
ends_after() {
  kill -s "$1" "$pid"
  wait_for 20 process_ended "$pid" || fail "$1: the program did not end"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$1: exit code $status"
  grep -qF "$work/app/Sorvane_R.ini に書き込めません" "$work/stderr" \
    || fail "$1: standard error was: $(cat "$work/stderr")"
  [ "$(cat "$work/app/Sorvane_R.ini")" = "$settings" ] || fail "$1: the settings file changed"
}

make_user_folders
mkdir -p "$work/app" "$work/music"
cp "$BUILD_DIR/sorvane-request" "$BUILD_DIR/profile.txt" "$work/app/"
# A converter beside the program, found before any other: it writes part of
# its output, tells its process number, and hangs; the program's trials of
# the formats it writes (in a sorvane-trials- folder) it passes at once.
cat >"$work/app/ffmpeg" <<SCRIPT
#!/bin/sh
for last; do :; done
case "\$*" in *sorvane-trials-*) : > "\$last"; exit 0;; esac
echo partial > "\$last"
echo \$\$ > "$work/app/converter.pid"
exec sleep 60
SCRIPT
settings=$'[SET3]\nC3_01=13' # MP3
echo "$settings" >"$work/app/Sorvane_R.ini"
ffmpeg -nostdin -v error -f lavfi -i sine=duration=0.5 "$work/music/tone.wav"
chmod -R a+rwX "$work/app" "$work/music"
chmod 444 "$work/app/Sorvane_R.ini"
chmod 755 "$work/app/ffmpeg"
start_display

# During a run: the converter holds only its standard streams; SIGTERM stops
# it and ends the program, leaving no partial output behind.
start "$work/music/tone.wav"
press_go
wait_for 30 test -s "$work/app/converter.pid" || fail "the converter did not start"
converter=$(cat "$work/app/converter.pid")
descriptors=$(ls "/proc/$converter/fd" | sort -n | tr '\n' ' ')
[ "$descriptors" = "0 1 2 " ] || fail "the converter holds descriptors $descriptors: $(ls -l "/proc/$converter/fd")"
ends_after TERM
wait_for 10 process_ended "$converter" || fail "the converter runs on"
[ "$(ls -A "$work/music")" = "tone.wav" ] || fail "left behind: $(ls -A "$work/music")"
rm -f "$work/app/converter.pid"

# The close button's error box is open: SIGHUP still ends the program.
start
press_close
wait_for 20 box_shown || fail "no error box after the close"
ends_after HUP

# Idle: SIGINT.
start
ends_after INT

# Asked to end while it starts, with no session bus named (where the bus
# library would start one of its own through dbus-launch, which blocks):
# the request is heard, and no bus is started.
bus_daemons() { pgrep -u nobody -c dbus-daemon || true; }
[ "$(bus_daemons)" -eq 0 ] || fail "a session bus of the test user runs already"
launch
sleep 0.2
ends_after TERM
[ "$(bus_daemons)" -eq 0 ] || fail "the program started a session bus"
echo "gui end request: SIGTERM during a run and at start-up, SIGHUP over the error box and SIGINT idle passed"
