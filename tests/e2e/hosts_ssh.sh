#!/usr/bin/env bash
# sorvane-batch --hosts against real OpenSSH servers on loopback addresses:
# two good hosts, one without the converter, one with another version of
# the program, one address where nothing listens. Hostile names, a corrupt
# source, a refused source, a stale file on a host, the outputs' dates, the
# records' order, what the hosts keep, a run killed and started again, a
# host that dies in the middle of a run, and the folder-sync mode's record
# written here from what came back, with this machine among the hosts, and
# levelled loudness applied on the hosts as the plan here measured it.
set -euo pipefail
export LC_ALL=C # names are bytes

: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in ffmpeg ffprobe /usr/sbin/sshd; do
  command -v "$program" >/dev/null || fail "$program is missing"
done
work=$(mktemp -d)
export SSH_HOSTS="$work/ssh"
# shellcheck source=tests/e2e/lib/ssh-hosts.bash
source "$SOURCE_DIR/tests/e2e/lib/ssh-hosts.bash"
trap 'stop_ssh_hosts; rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
export PATH="$BUILD_DIR:$PATH" PARALLEL_SSH="$SSH_HOSTS/ssh"

# A PATH whose converter says which host started it.
mkdir "$work/counted"
cat >"$work/counted/ffmpeg" <<EOF
#!/bin/sh
echo "\$SSH_TEST_HOST \$*" >>"$work/converted-on"
# While the test holds host b, a job there waits to be cut off with the host.
case \$SSH_TEST_HOST:\$* in
  b:*sorvane-job*) if [ -e "$work/hold-b" ]; then
    : >"$work/b-holds"
    while [ -e "$work/hold-b" ]; do sleep 0.1; done
    exit 1
  fi ;;
esac
exec $(command -v ffmpeg) "\$@"
EOF
chmod +x "$work/counted/ffmpeg"
# A PATH with everything a host needs but the converter.
mkdir "$work/no-ffmpeg"
for program in sh sorvane-batch mktemp cat wc rm getconf; do
  ln -s "$(command -v "$program")" "$work/no-ffmpeg/$program"
done
# A PATH with another version of the program.
mkdir "$work/old-version"
for program in sh ffmpeg mktemp cat wc rm getconf; do
  ln -s "$(command -v "$program")" "$work/old-version/$program"
done
printf '#!/bin/sh\necho "sorvane-batch 0.0.1"\n' >"$work/old-version/sorvane-batch"
chmod +x "$work/old-version/sorvane-batch"
start_ssh_hosts
start_ssh_host a 127.0.0.2 "$work/counted:$PATH"
start_ssh_host b 127.0.0.3 "$work/counted:$PATH"
start_ssh_host c 127.0.0.4 "$work/no-ffmpeg"
start_ssh_host d 127.0.0.8 "$work/old-version"
hosts=1/127.0.0.2,1/127.0.0.3,127.0.0.4,127.0.0.5,127.0.0.8 # nothing listens on 127.0.0.5

ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=1 -ac 2 "$work/tone.wav"
library="$work/library"
mkdir -p "$library/sub dir" "$library/blocked"
names=(plain.wav "sub dir/変換 ～ blank.wav" $'new\nline.wav' $'q\'uote \x89\xb9 cp932.wav' -dash.wav blocked/x.wav)
for name in "${names[@]}"; do cp -- "$work/tone.wav" "$library/$name"; done
touch -d '2001-02-03 04:05:06' "$library/plain.wav"
echo "no sound" >"$library/junk.wav"
out="$work/out"
mkdir "$out"
: >"$out/blocked" # a file where the folder for blocked/x.mp3 would go: refused
printf '[SET1]\nC1_02=3\nC1_03=%s\n[SET3]\nC3_01=13\n' "$out" >"$work/job.ini"
# A stale file on a host where its output would lie without a job folder of its own.
mkdir -p "$SSH_HOSTS/homes/a/${out#/}"
echo stale >"$SSH_HOSTS/homes/a/${out#/}/plain.mp3"

# The list order, as a plan gives it.
sorvane-batch --settings "$work/job.ini" --plan --null -- "$library" >"$work/plan" 2>/dev/null || true
mapfile -d '' fields <"$work/plan"
expected_order=()
for ((i = 1; i < ${#fields[@]}; i += 3)); do expected_order+=("${fields[i]}"); done

status=0
sorvane-batch --settings "$work/job.ini" --null --hosts "$hosts" -- "$library" >"$work/records" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "status $status, not 1 for the corrupt and the refused source: $(cat "$work/err")"
grep -q '^sorvane-batch: host 127.0.0.4: no ffmpeg on the PATH; left out$' "$work/err" || fail "host c: $(cat "$work/err")"
grep -q '^sorvane-batch: host 127.0.0.5: .*refused.*; left out$' "$work/err" || fail "host 127.0.0.5: $(cat "$work/err")"
grep -q '^sorvane-batch: host 127.0.0.8: it runs "sorvane-batch 0.0.1", this is sorvane-batch .*; left out$' "$work/err" \
  || fail "host d: $(cat "$work/err")"
! grep -q 'lost during the run' "$work/err" || fail "a good host was lost: $(cat "$work/err")"

# The records: every source, in list order, as a run here gives them.
mapfile -d '' fields <"$work/records"
statuses=() sources=()
for ((i = 0; i < ${#fields[@]}; i += 3)); do statuses+=("${fields[i]}"); sources+=("${fields[i + 1]}"); done
[ "${#sources[@]}" = 7 ] || fail "not 7 records: ${fields[*]}"
[ "${sources[*]}" = "${expected_order[*]}" ] || fail "records out of list order: ${sources[*]}"
for ((i = 0; i < ${#statuses[@]}; i++)); do
  case ${sources[i]} in
    */junk.wav | */blocked/x.wav) [ "${statuses[i]}" = FAILED ] || fail "${sources[i]}: ${statuses[i]}" ;;
    *) [ "${statuses[i]}" = OK ] || fail "${sources[i]}: ${statuses[i]} ${fields[i * 3 + 2]}" ;;
  esac
done

# Each output is a whole MP3 with its source's date, the stale file never came back.
is_mp3() { [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 -- "$1")" = mp3 ]; }
for name in plain.mp3 "sub dir/変換 ～ blank.mp3" $'new\nline.mp3' $'q\'uote \x89\xb9 cp932.mp3' -dash.mp3; do
  is_mp3 "$out/$name" || fail "no MP3 at $name"
done
[ "$(stat -c %Y "$out/plain.mp3")" = "$(stat -c %Y "$library/plain.wav")" ] || fail "plain.mp3 lost its source's date"
# The hosts did the work, both of them: five sources, and the corrupt one that a run here tries again
# (beside them, each host tries whether its converter writes the format).
[ "$(cut -d" " -f1 "$work/converted-on" | sort -u | tr "\n" " ")" = "a b " ] || fail "converted on: $(cat "$work/converted-on")"
[ "$(grep -c sorvane-job "$work/converted-on")" = 6 ] || fail "converted on: $(cat "$work/converted-on")"
# What the hosts keep: the stale file as it was, and the converter's answers about formats.
[ "$(cat "$SSH_HOSTS/homes/a/${out#/}/plain.mp3")" = stale ] || fail "the stale file on host a changed"
top=${out#/}
rm -r "${SSH_HOSTS:?}/homes/a/${top%%/*}"
leftovers=$(find "$SSH_HOSTS/homes" -mindepth 2 ! -path '*/.cache' ! -path '*/.cache/sorvane-request*')
[ -z "$(find "$work/out" -name '.sorvane-*')" ] || fail "partial files left here: $(find "$work/out" -name '.sorvane-*')"
[ -z "$leftovers" ] || fail "left on the hosts: $leftovers"

# Killed part-way (the whole process group, as a closed terminal does) and
# started again: what came back is taken as it is, never converted again
# under a new name; the rest converts.
printf '[SET1]\nC1_02=3\nC1_03=%s\n[SET3]\nC3_01=13\n' "$work/again" >"$work/job.ini"
rm "$library/junk.wav"
for i in 1 2 3 4 5 6; do cp "$work/tone.wav" "$library/more $i.wav"; done
setsid sorvane-batch --settings "$work/job.ini" --hosts 1/127.0.0.2 -- "$library" >/dev/null 2>&1 &
for _ in $(seq 1 300); do
  [ -n "$(find "$work/again" -name '*.mp3' ! -name '.*' 2>/dev/null)" ] && break
  sleep 0.1
done
first=$(find "$work/again" -name '*.mp3' ! -name '.*' -print -quit 2>/dev/null)
[ -n "$first" ] || fail "no output came back before the kill"
kill -KILL -- -$! 2>/dev/null || true
wait $! 2>/dev/null || true
inode=$(stat -c %i "$first")
sorvane-batch --settings "$work/job.ini" --hosts 1/127.0.0.2 -- "$library" >"$work/records" 2>"$work/err" \
  || fail "the run after the kill: $(cat "$work/records" "$work/err")"
[ "$(stat -c %i "$first")" = "$inode" ] || fail "$first was converted again"
[ -z "$(find "$work/again" -name '変換 ～ *' ! -path '*/sub dir/*')" ] || fail "new names after the kill: $(find "$work/again")"
grep -q '^12 converted, 0 failed$' "$work/records" || fail "the run after the kill: $(cat "$work/records")"

# A host that dies in the middle of the run: its sources convert on the
# other host or here, and the run ends with every output whole.
printf '[SET1]\nC1_02=3\nC1_03=%s\n[SET3]\nC3_01=13\n' "$work/dies" >"$work/job.ini"
: >"$work/hold-b"
sorvane-batch --settings "$work/job.ini" --hosts 1/127.0.0.2,1/127.0.0.3 -- "$library" >"$work/records" 2>"$work/err" &
batch=$!
for _ in $(seq 1 300); do
  [ -e "$work/b-holds" ] && break
  sleep 0.1
done
[ -e "$work/b-holds" ] || { kill "$batch"; wait "$batch" || true; fail "host b was given no job"; }
pkill -KILL -P "$(cat "$SSH_HOSTS/sshd_b.pid")" || true # its connections, then the server
kill -KILL "$(cat "$SSH_HOSTS/sshd_b.pid")"
rm "$work/hold-b"
wait "$batch" || fail "the run whose host died: $(cat "$work/records" "$work/err")"
grep -q '^12 converted, 0 failed$' "$work/records" || fail "the run whose host died: $(cat "$work/records" "$work/err")"
grep -q '^sorvane-batch: host 127.0.0.3: lost during the run (.*); its sources went to' "$work/err" \
  || fail "the dead host is not named: $(cat "$work/err")"
for output in "$work/dies"/*.mp3; do is_mp3 "$output" || fail "not whole: $output"; done

# The folder-sync mode, with this machine taking jobs beside the hosts: what
# came back is recorded here, and the next run converts nothing.
printf '[SET1]\nC1_02=4\nC1_03=%s\n[SET3]\nC3_01=13\n' "$work/in-step" >"$work/job.ini"
rm "$library/blocked/x.wav"
: >"$work/converted-on"
sorvane-batch --settings "$work/job.ini" --hosts "$hosts,1/:" -- "$library" >"$work/records" 2>"$work/err" \
  || fail "folder-sync run: $(cat "$work/records" "$work/err")"
[ "$(wc -l <"$work/converted-on")" -lt 11 ] || fail "this machine took no job: $(sort "$work/converted-on" | uniq -c)"
[ -s "$work/in-step/.sorvane-sync" ] || fail "no record in the synced folder"
again=$(sorvane-batch --settings "$work/job.ini" --hosts "$hosts" -- "$library" 2>&1)
[ "$(grep -c '^SKIPPED' <<<"$again")" = 11 ] || fail "the second folder-sync run: $again"
grep -q '^0 converted, 0 failed, 11 up to date$' <<<"$again" || fail "the second folder-sync run: $again"
# Levelling: the plan here measures, each host applies the planned gain.
printf '[SET1]\nC1_02=2\nC1_03=%s\n[SET3]\nC3_01=7\nC3_05=10\n' "$work/levelled" >"$work/job.ini"
: >"$work/converted-on"
sorvane-batch --settings "$work/job.ini" --hosts 2/127.0.0.2 -- "$library/plain.wav" "$library/more 1.wav" \
  >"$work/records" 2>"$work/err" || fail "levelling run: $(cat "$work/records" "$work/err")"
[ "$(grep -c '^a .*sorvane-job.* -af volume=' "$work/converted-on")" = 2 ] \
  || fail "levelling run: not both on host a with their gain: $(cat "$work/converted-on")"
for output in "$work/levelled/plain.flac" "$work/levelled/more 1.flac"; do
  loudness=$(ffmpeg -nostdin -hide_banner -i "$output" -af ebur128 -f null - 2>&1 | sed -n 's/^ *I: *\(-[0-9.]*\) LUFS$/\1/p' | tail -1)
  [ "$(echo "$loudness > -23.3 && $loudness < -22.7" | bc)" = 1 ] || fail "$output measures $loudness LUFS, not -23"
done

echo "hosts over ssh: outputs checked and dated, records in list order, bad hosts left out, hosts clean"
