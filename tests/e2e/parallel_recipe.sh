#!/usr/bin/env bash
# The README's recipe for many machines, run for real: sorvane-batch plans
# every output name here, GNU parallel sends each planned source to one of
# two "remote hosts" with rsync, converts it there with --output and brings
# the output back. The hosts are reached through a stand-in for ssh that
# gives each its own folder tree. Hostile names, a source that cannot be
# converted, a refused source, a name taken after the plan was made, and
# the folder-keeping mode.
set -euo pipefail
export LC_ALL=C # names are bytes

: "${BUILD_DIR:?}" "${SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in parallel rsync ffmpeg ffprobe; do
  command -v "$program" >/dev/null || fail "$program is missing"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export PATH="$BUILD_DIR:$PATH" # sorvane-batch here and on the hosts
export REMOTE_HOSTS="$work/hosts" HOME="$work/home" # GNU parallel keeps files in ~/.parallel
mkdir "$REMOTE_HOSTS" "$HOME"
ssh_stand_in="$SOURCE_DIR/tests/e2e/lib/remote-host-ssh"

# recipe PLAN RESULTS: the README's command, with the stand-in for ssh.
recipe() {
  PARALLEL_RSYNC_OPTS='-rlDzR --old-args --ignore-existing' \
    parallel --will-cite -0 -N3 --filter '"{1}" eq "PLAN"' \
      --ssh "$ssh_stand_in" --sshlogin 1/hostA,1/hostB \
      --basefile job.ini --transferfile {2} --return {3} --cleanup \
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
remote_leftovers() { find "$REMOTE_HOSTS" -mindepth 2 ! -path '*/.cache' ! -path '*/.cache/sorvane-request*'; }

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
new_files=$(diff <(echo "$before") <(echo "$after") | grep '^>' | grep -vc '\.mp3$' || true)
[ "$(diff <(echo "$before") <(echo "$after") | grep -c '^<' || true)" = 0 ] || fail "a file here changed or went"
[ "$new_files" = 0 ] || fail "files other than outputs appeared: $(diff <(echo "$before") <(echo "$after"))"
[ -z "$(remote_leftovers)" ] || fail "left on the hosts: $(remote_leftovers)"
grep -q '^hostA ' "$REMOTE_HOSTS/calls" && grep -q '^hostB ' "$REMOTE_HOSTS/calls" || fail "a host was not used"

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
