#!/bin/bash
# The tag step's cost: sixteen 60-second FLAC songs with tags and a 600 x 600
# JPEG cover to MP3 through sorvane-batch, two at once, with the
# pictures-and-tags box (C4_C6) ticked against clear. The order alternates
# per round. Prints each round's wall times and ratio, and the median ratio
# (target at most 1.05).
# Usage: bench/tag_carry_bench.sh BUILD_FOLDER [ROUNDS]
set -eu
build=${1:?usage: tag_carry_bench.sh BUILD_FOLDER [ROUNDS]}
rounds=${2:-3}
batch=$build/sorvane-batch
[ -x "$batch" ] || { echo "no $batch" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/none.ini"
mkdir "$work/songs"
ffmpeg -nostdin -v error -f lavfi -i "testsrc=size=600x600:duration=1" -frames:v 1 -q:v 2 "$work/cover.jpg"
for i in $(seq 1 16); do
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((200 + 20 * i)):sample_rate=44100:duration=60" \
    -i "$work/cover.jpg" -map 0:a -map 1:v -c:a flac -c:v copy -disposition:v attached_pic \
    -metadata title="曲 $i" -metadata artist="歌手" -metadata album="アルバム" -metadata track="$i/16" \
    "$work/songs/song$i.flac"
done

run() {
  rm -rf "$work/out"; mkdir "$work/out"
  /usr/bin/time -f '%e' -o "$work/time" "$batch" --settings "$work/none.ini" --set C3_01=13 --set C1_02=2 \
    --set C1_03="$work/out" --set C4_C6="$1" --jobs 2 "$work/songs" > /dev/null 2>&1
  [ "$(ls "$work/out" | wc -l)" = 16 ] || { echo "not 16 outputs" >&2; exit 1; }
  cat "$work/time"
}

ratios=()
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then
    ticked=$(run 1); clear=$(run 0)
  else
    clear=$(run 0); ticked=$(run 1)
  fi
  ratios+=("$(echo "scale=4; $ticked / $clear" | bc)")
  printf 'round %d: box ticked %.2f s, box clear %.2f s, ratio %.3f\n' "$round" "$ticked" "$clear" "${ratios[-1]}"
done
# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"
printf 'tag step: median ratio %.3f over %d rounds (target at most 1.05)\n' "$(median "${ratios[@]}")" "$rounds"
