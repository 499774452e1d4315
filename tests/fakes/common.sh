# Sourced by every fake converter, after the settings the tests wrote beside
# it ("$0.conf"). The fakes are called as the program calls ffmpeg: the input
# follows "-i", the audio codec follows "-acodec", the output comes last.
# This sets $in, $codec and $out from the arguments and does, in this order:
#   FAKE_TRIALS=writes-every-format  a trial conversion (its files lie in a
#                          "sorvane-trials-" folder) writes an empty output
#                          and succeeds at once, so every format looks written
#   FAKE_LOG               a file that gets a line with the arguments of each call
#   FAKE_PARTIAL           bytes written to the output first, as a converter
#                          starts its file
#   FAKE_IGNORE_STOP=1     the polite stop signals (TERM, INT, HUP) are ignored
#   FAKE_MARKER            a file made once the fake runs, holding its process id
#   FAKE_MARKER_SUFFIX     the same beside the input: "$in$FAKE_MARKER_SUFFIX"
#   FAKE_PID_LOG           a file that gets a line with the process id of each call
# Markers are written whole (renamed into place), so a test that sees one
# can read it.
# shellcheck shell=sh

# shellcheck disable=SC2034 # $codec is for the fakes that source this
in='' codec='' out='' prev=''
for argument; do
    [ "$prev" = -i ] && in=$argument
    [ "$prev" = -acodec ] && codec=$argument
    prev=$argument
    out=$argument
done

if [ "${FAKE_TRIALS-}" = writes-every-format ]; then
    case "$*" in *sorvane-trials-*) : >"$out"; exit 0 ;; esac
fi

[ -n "${FAKE_LOG-}" ] && printf '%s\n' "$*" >>"$FAKE_LOG"
[ -n "${FAKE_PARTIAL+set}" ] && printf '%s' "$FAKE_PARTIAL" >"$out"
[ "${FAKE_IGNORE_STOP-}" = 1 ] && trap '' TERM INT HUP

# Writes this process's id to the file $1, whole.
mark() {
    echo $$ >"$1.tmp" && mv "$1.tmp" "$1"
}
[ -n "${FAKE_MARKER-}" ] && mark "$FAKE_MARKER"
[ -n "${FAKE_MARKER_SUFFIX-}" ] && mark "$in$FAKE_MARKER_SUFFIX"
[ -n "${FAKE_PID_LOG-}" ] && echo $$ >>"$FAKE_PID_LOG"

# Prints FAKE_LINES (shell words, each a printf format) on standard error,
# $1 seconds apart (none: at once).
print_lines() {
    pause=$1
    eval "set -- ${FAKE_LINES-}"
    for line; do
        # shellcheck disable=SC2059 # each line is a format on purpose
        printf "$line" >&2
        [ -n "$pause" ] && sleep "$pause"
    done
    return 0
}
