#!/usr/bin/env bash
# The README's recipe for many machines, wired by hand, run for real:
# sorvane-batch plans every output name here, GNU parallel sends each planned
# source to one of two hosts (real OpenSSH servers on loopback addresses)
# with rsync, converts it there with --output in a job folder of its own and
# brings the output back; a last run here with --results checks what came
# back. Hostile names, a source that cannot be converted, a refused source,
# a name taken after the plan was made, and the folder-keeping mode.
set -euo pipefail
export LC_ALL=C # names are bytes

: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in parallel rsync ffmpeg ffprobe perl /usr/sbin/sshd; do
  command -v "$program" >/dev/null || fail "$program is missing"
done
work=$(mktemp -d)
export SSH_HOSTS="$work/ssh"
# shellcheck source=tests/e2e/lib/ssh-hosts.bash
source "$SOURCE_DIR/tests/e2e/lib/ssh-hosts.bash"
trap 'stop_ssh_hosts; rm -rf "$work"' EXIT

export PATH="$BUILD_DIR:$PATH" # sorvane-batch here and on the hosts
export HOME="$work/home" # GNU parallel keeps files in ~/.parallel
mkdir "$HOME"
start_ssh_hosts
start_ssh_host a 127.0.0.6
start_ssh_host b 127.0.0.7

# recipe PLAN RESULTS: the README's command, with the test's ssh configuration.
recipe() {
  PARALLEL_RSYNC_OPTS='-rlDzRt --ignore-existing' RSYNC_OLD_ARGS=1 \
    parallel --will-cite -0 -N3 --filter '"{1}" eq "PLAN"' --sshlogin 1/127.0.0.6,1/127.0.0.7 \
      --ssh "$SSH_HOSTS/ssh -o BatchMode=yes -o ControlMaster=auto -o ControlPath=/tmp/ssh-%C -o ControlPersist=60" \
      --workdir ... --transferfile job.ini --transferfile {2} --return {3} --cleanup \
      sorvane-batch --settings job.ini --null --output {3} -- {2} <"$1" >"$2" 2>"$work/parallel.err"
}

# records FILE: the NUL-ended fields of FILE, a record a line, joined by
# "|", a newline in a name shown as "~".
records() {
  local first second third record
  while IFS= read -r -d '' first && IFS= read -r -d '' second && IFS= read -r -d '' third; do
    record="$first|$second|$third"
    printf '%s\n' "${record//$'\n'/\~}"
  done <"$1"
}

checksums() { find . -type f ! -name job.ini -print0 | sort -z | xargs -0 sha256sum; }

is_mp3() { [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 -- "$1")" = mp3 ]; }

# What a host keeps besides the answers its converter gave about formats,
# which every run keeps (~/.cache/sorvane-request).
remote_leftovers() { find "$SSH_HOSTS/homes" -mindepth 2 ! -path '*/.cache' ! -path '*/.cache/sorvane-request*'; }

ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=0.3 -ac 2 "$work/tone.wav"
library="$work/library"
mkdir -p "$library/sub dir"
cd "$library"
names=(plain.wav "sub dir/変換 ～ blank.wav" $'new\nline.wav' $'q\'uote \x89\xb9 cp932.wav' -dash.wav
       taken.wav refused.wav late.wav)
for name in "${names[@]}"; do cp -- "$work/tone.wav" "$name"; done
echo "no sound" >junk.wav
: >taken.mp3                               # taken.wav gets the new name
: >refused.mp3; : >"変換 ～ refused.mp3"   # both names of refused.wav are taken
printf '[SET3]\nC3_01=13\n' >job.ini       # MP3, beside the source

status=0
find . -name '*.wav' -print0 | sorvane-batch --settings job.ini --plan --null --files-from - >"$work/plan" || status=$?
[ "$status" = 1 ] || fail "plan: status $status, not 1 for the refused source"
plan=$(records "$work/plan")
[ "$(grep -c '^PLAN|' <<<"$plan")" = 8 ] || fail "plan: not 8 PLAN records: $plan"
grep -q '^REFUSED|\./refused\.wav|' <<<"$plan" || fail "plan: refused.wav not refused: $plan"
grep -qxF 'PLAN|./taken.wav|./変換 ～ taken.mp3' <<<"$plan" || fail "plan: taken.wav: $plan"
: >late.mp3                                # taken after the plan was made
before=$(checksums)

status=0
recipe "$work/plan" "$work/results" || status=$?
# GNU parallel's status counts the failed jobs, and the refused source it skipped.
[ "$status" = 2 ] || fail "parallel: status $status, not 2 for the failed and the refused source: $(cat "$work/parallel.err")"
results=$(records "$work/results" | sort)
expected=$(grep '^PLAN|' <<<"$plan" | grep -v '^PLAN|\./junk\.wav|' | sed 's/^PLAN|/OK|/' | sort)
[ "$(grep -v '^FAILED|' <<<"$results")" = "$expected" ] || fail "results: $results
expected: $expected"
grep -q '^FAILED|\./junk\.wav|.' <<<"$results" || fail "the junk source is not reported: $results"

# Every output is back under its planned name; nothing else changed here.
while IFS= read -r -d '' status && IFS= read -r -d '' source && IFS= read -r -d '' output; do
  [ "$status" = PLAN ] || continue
  case $source in
    ./junk.wav) [ ! -e ./junk.mp3 ] || fail "an output for the junk source" ;;
    ./late.wav) [ ! -s ./late.mp3 ] || fail "late.mp3, taken after the plan, was replaced" ;;
    *) is_mp3 "$output" || fail "no MP3 at $output" ;;
  esac
done <"$work/plan"
after=$(checksums)

# The last step here: what came back whole is taken as it is, the rest converts here.
find . -name '*.wav' -print0 | sorvane-batch --settings job.ini --null --results "$work/results" --files-from - \
  >"$work/final" 2>/dev/null || true
final=$(records "$work/final")
grep -aqxF 'OK|./plain.wav|./plain.mp3' <<<"$final" || fail "final: plain.wav: $final"
grep -aqxF 'OK|./late.wav|./変換 ～ late.mp3' <<<"$final" || fail "final: late.wav converts here under a new name: $final"
grep -aq '^FAILED|\./junk\.wav|' <<<"$final" || fail "final: junk.wav: $final"
for again in "./変換 ～ plain.mp3" "./変換 ～ -dash.mp3" "./sub dir/変換 ～ 変換 ～ blank.mp3"; do
  [ ! -e "$again" ] || fail "final: converted again as $again"
done
rm "./変換 ～ late.mp3"
new_files=$(diff <(echo "$before") <(echo "$after") | grep '^>' | grep -vc '\.mp3$' || true)
[ "$(diff <(echo "$before") <(echo "$after") | grep -c '^<' || true)" = 0 ] || fail "a file here changed or went"
[ "$new_files" = 0 ] || fail "files other than outputs appeared: $(diff <(echo "$before") <(echo "$after"))"
[ -z "$(remote_leftovers)" ] || fail "left on the hosts: $(remote_leftovers)"
[ -d "$SSH_HOSTS/homes/a/.cache" ] && [ -d "$SSH_HOSTS/homes/b/.cache" ] || fail "a host was not used"

# The folder-keeping mode into a relative folder: the hosts make the
# outputs' folders, which come back with them and are gone there.
printf '[SET1]\nC1_02=3\nC1_03=converted\n[SET3]\nC3_01=13\n' >job.ini
find ./plain.wav "./sub dir" -name '*.wav' -print0 \
  | sorvane-batch --settings job.ini --plan --null --files-from - >"$work/plan"
recipe "$work/plan" "$work/results" || fail "folder-keeping run: $(cat "$work/parallel.err")"
for output in "converted/plain.mp3" "converted/sub dir/変換 ～ blank.mp3"; do
  is_mp3 "$output" || fail "no MP3 at $output: $(records "$work/results")"
done
[ -z "$(remote_leftovers)" ] || fail "left on the hosts: $(remote_leftovers)"
echo "parallel recipe: outputs back under their planned names, sources untouched, hosts clean, failure reported"
