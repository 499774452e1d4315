#!/bin/bash
# What levelling costs: sixteen 60-second songs converted to MP3 two at a
# time, with the volume list's track levelling row (-14 LUFS: each song is
# measured first, then converted with its gain) against the same run with
# the volume list on row 0. Prints the medians of ROUNDS rounds and their
# ratio. Target: at most 1.35 (measuring costs one decode, not one encode).
# Usage: bench/loudness_bench.sh BUILD_FOLDER [ROUNDS]
set -eu
build=${1:?usage: loudness_bench.sh BUILD_FOLDER [ROUNDS]}
rounds=${2:-3}
batch=$build/sorvane-batch
[ -x "$batch" ] || { echo "no $batch" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/songs"
for i in $(seq -w 1 16); do # songs of different loudness
  ffmpeg -nostdin -v error -f lavfi \
    -i "anoisesrc=color=pink:amplitude=0.$((10#$i % 9 + 1)):duration=60:seed=$i,lowpass=f=$((3000 + 10#$i * 500))" \
    -ac 2 -ar 44100 "$work/songs/song $i.wav"
done
: >"$work/none.ini"
options=(--settings "$work/none.ini" --set C3_01=13 --set C1_02=2 --set C1_03="$work/out" --jobs 2)

# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"
timed() { # VOLUME_ROW: seconds of one run into an emptied output folder
  rm -rf "$work/out"
  local start; start=$(now)
  "$batch" "${options[@]}" --set C3_05="$1" "$work/songs" >/dev/null 2>&1 || { echo "the run failed" >&2; exit 1; }
  echo "$(now) - $start" | bc
}

plain=(); levelled=()
for _ in $(seq 1 "$rounds"); do
  plain+=("$(timed 0)")
  levelled+=("$(timed 8)")
done
plain_time=$(median "${plain[@]}")
levelled_time=$(median "${levelled[@]}")
echo "16 songs of 60 s to MP3, two at a time, medians of $rounds rounds:"
printf '  volume row 0                 %7.2f s\n' "$plain_time"
printf '  track levelling to -14 LUFS  %7.2f s  ratio %.2f (target at most 1.35)\n' "$levelled_time" \
  "$(echo "$levelled_time / $plain_time" | bc -l)"
