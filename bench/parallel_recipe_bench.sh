#!/bin/bash
# The cost of the many-machines recipe (README) on this one machine: the
# same sources converted to MP3 by a plain `sorvane-batch --jobs 2`, and by
# the recipe (plan, then GNU parallel running `sorvane-batch --output` per
# source) with two job slots, once on two stand-in ssh hosts (every source
# and output goes through rsync) and once on the local machine (":", no
# transfer). Prints the median of ROUNDS rounds of each and the ratios to the
# plain run: what the recipe costs before more machines pay it back.
# Usage: bench/parallel_recipe_bench.sh BUILD_FOLDER [ROUNDS] [SOURCES] [SECONDS]
set -eu
build=$(cd "${1:?usage: parallel_recipe_bench.sh BUILD_FOLDER [ROUNDS] [SOURCES] [SECONDS]}" && pwd)
rounds=${2:-5}
count=${3:-24}
seconds=${4:-2}
[ -x "$build/sorvane-batch" ] || { echo "no $build/sorvane-batch" >&2; exit 1; }
for program in parallel rsync; do
  command -v "$program" >/dev/null || { echo "$program is missing (Debian package $program)" >&2; exit 1; }
done
ssh_stand_in=$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/lib/remote-host-ssh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$build:$PATH" REMOTE_HOSTS="$work/hosts" HOME="$work/home" # GNU parallel keeps files in ~/.parallel
mkdir "$REMOTE_HOSTS" "$HOME" "$work/library"
cd "$work/library"
for i in $(seq -w 1 "$count"); do
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((200 + 10 * 10#$i)):sample_rate=44100:duration=$seconds" \
    -ac 2 "tone $i.wav"
done
printf '[SET1]\nC1_02=2\nC1_03=out\n[SET3]\nC3_01=13\n' >job.ini

now() { echo "${EPOCHREALTIME/,/.}"; }
timed() { # seconds one command takes, into an emptied output folder
  rm -rf out
  local start; start=$(now)
  "$@" </dev/null >/dev/null 2>&1 || true
  [ "$(find out -name '*.mp3' | wc -l)" = "$count" ] || { echo "not $count outputs after: $*" >&2; exit 1; }
  echo "$(now) - $start" | bc
}
plain() { sorvane-batch --settings job.ini --jobs 2 .; }
recipe() { # recipe SSHLOGIN
  find . -name '*.wav' -print0 | sorvane-batch --settings job.ini --plan --null --files-from - >"$work/plan"
  PARALLEL_RSYNC_OPTS='-rlDzR --old-args --ignore-existing' \
    parallel --will-cite -0 -N3 --filter '"{1}" eq "PLAN"' --ssh "$ssh_stand_in" --sshlogin "$1" \
      --basefile job.ini --transferfile {2} --return {3} --cleanup \
      sorvane-batch --settings job.ini --null --output {3} -- {2} <"$work/plan"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

plain_rounds=(); hosts_rounds=(); local_rounds=()
for round in $(seq 1 "$rounds"); do
  plain_rounds+=("$(timed plain)")
  hosts_rounds+=("$(timed recipe 1/hostA,1/hostB)")
  local_rounds+=("$(timed recipe 2/:)")
done
plain_time=$(median "${plain_rounds[@]}")
hosts_time=$(median "${hosts_rounds[@]}")
local_time=$(median "${local_rounds[@]}")
echo "$count sources of $seconds s to MP3, two at a time, medians of $rounds rounds:"
printf '  sorvane-batch --jobs 2                     %7.3f s\n' "$plain_time"
printf '  recipe, two stand-in ssh hosts with rsync  %7.3f s  ratio %.2f\n' "$hosts_time" \
  "$(echo "$hosts_time / $plain_time" | bc -l)"
printf '  recipe, --sshlogin 2/: (this machine)      %7.3f s  ratio %.2f\n' "$local_time" \
  "$(echo "$local_time / $plain_time" | bc -l)"
