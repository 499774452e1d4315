#!/bin/bash
# Several conversions at once: sorvane-batch --jobs N against GNU parallel
# running the very command lines `sorvane-batch --dry-run` prints, with the
# same N, on three sets of WAV sources converted to MP3:
#   equal     16 two-second files
#   unequal   one 60-second file among fifteen two-second ones
#   long      8 thirty-second files
# Every figure is the median of ROUNDS runs, the two programs alternating.
# Prints a scaling table for N = 1 to the usable processor cores, then the
# targets at N = cores: ratio to GNU parallel at most 1.05 on every set, and
# on the long set at most 0.65 of our own one-at-a-time time (on 2 cores).
# Usage: bench/parallel_bench.sh BUILD_FOLDER [ROUNDS]
set -eu
build=${1:?usage: parallel_bench.sh BUILD_FOLDER [ROUNDS]}
rounds=${2:-5}
batch=$build/sorvane-batch
[ -x "$batch" ] || { echo "no $batch" >&2; exit 1; }
command -v parallel > /dev/null || { echo "GNU parallel is missing (Debian package parallel)" >&2; exit 1; }
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/none.ini" # no settings: every option as it starts

tone() { # FILE SECONDS FREQUENCY
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$3:sample_rate=44100:duration=$2" -ac 2 "$1"
}
mkdir "$work/equal" "$work/unequal" "$work/long"
for i in $(seq -w 1 16); do tone "$work/equal/tone$i.wav" 2 $((200 + 10 * 10#$i)); done
tone "$work/unequal/tone08.wav" 60 440
for i in $(seq -w 1 16); do [ "$i" = 08 ] || tone "$work/unequal/tone$i.wav" 2 $((200 + 10 * 10#$i)); done
for i in $(seq 1 8); do tone "$work/long/tone$i.wav" 30 $((300 + 20 * i)); done

options=(--settings "$work/none.ini" --set C3_01=13 --set C1_02=2 --set C1_03="$work/out")
for set in equal unequal long; do
  "$batch" "${options[@]}" --dry-run "$work/$set" > "$work/$set.lines"
done

# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"

# Seconds one command takes, writing into an emptied output folder.
timed() {
  rm -rf "$work/out"; mkdir "$work/out"
  local start; start=$(now)
  "$@" < /dev/null > /dev/null 2>&1
  echo "$(now) - $start" | bc
}
ours() { timed "$batch" "${options[@]}" --jobs "$2" "$work/$1"; }
theirs() { timed parallel --will-cite -j "$2" -a "$work/$1.lines"; }


declare -A our_time their_time
for set in equal unequal long; do
  for n in $(seq 1 "$cores"); do
    ours_rounds=(); theirs_rounds=()
    for round in $(seq 1 "$rounds"); do
      if [ $((round % 2)) = 1 ]; then
        ours_rounds+=("$(ours "$set" "$n")"); theirs_rounds+=("$(theirs "$set" "$n")")
      else
        theirs_rounds+=("$(theirs "$set" "$n")"); ours_rounds+=("$(ours "$set" "$n")")
      fi
      expected=$(wc -l < "$work/$set.lines")
      [ "$(ls "$work/out" | wc -l)" = "$expected" ] || { echo "$set, N=$n: not $expected outputs" >&2; exit 1; }
    done
    our_time[$set,$n]=$(median "${ours_rounds[@]}")
    their_time[$set,$n]=$(median "${theirs_rounds[@]}")
  done
done

printf '%-8s %3s %14s %14s %9s %17s\n' set N sorvane-batch "GNU parallel" ratio "vs one at a time"
for set in equal unequal long; do
  for n in $(seq 1 "$cores"); do
    printf '%-8s %3d %12.3f s %12.3f s %9.3f %17.3f\n' "$set" "$n" "${our_time[$set,$n]}" "${their_time[$set,$n]}" \
      "$(echo "${our_time[$set,$n]} / ${their_time[$set,$n]}" | bc -l)" \
      "$(echo "${our_time[$set,$n]} / ${our_time[$set,1]}" | bc -l)"
  done
done
for set in equal unequal long; do
  printf 'at N = %d, %s: ratio to GNU parallel %.3f (target at most 1.05)\n' "$cores" "$set" \
    "$(echo "${our_time[$set,$cores]} / ${their_time[$set,$cores]}" | bc -l)"
done
printf 'at N = %d, long: %.3f of one at a time (target at most 0.65 on 2 cores)\n' "$cores" \
  "$(echo "${our_time[long,$cores]} / ${our_time[long,1]}" | bc -l)"
