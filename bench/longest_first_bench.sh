#!/bin/bash
# Several conversions at once on sources of unequal length: each set is
# converted to MP3 with `--jobs CORES` and compared with what the work
# allows, measured in the same round: max(the longest source converted
# alone, the set converted one at a time / CORES). Sets:
#   long-last, long-first, long-middle   eleven 20-second sources and one of 220 s
#   library    60 songs of 12 to 48 s and two mixes of 240 s (a library's
#              2 to 8 minute songs and 40-minute mixes, a tenth as long)
#   equal      16 sources of 60 s, also against GNU parallel running the
#              dry run's command lines with the same number of jobs
# Prints the medians of ROUNDS rounds and the ratios. Targets: every ratio to
# the limit at most 1.10 on two cores; equal sources at most 1.05 x GNU parallel.
# Usage: bench/longest_first_bench.sh BUILD_FOLDER [ROUNDS]
set -eu
build=${1:?usage: longest_first_bench.sh BUILD_FOLDER [ROUNDS]}
rounds=${2:-3}
batch=$build/sorvane-batch
[ -x "$batch" ] || { echo "no $batch" >&2; exit 1; }
command -v parallel >/dev/null || { echo "GNU parallel is missing (Debian package parallel)" >&2; exit 1; }
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/none.ini"
options=(--settings "$work/none.ini" --set C3_01=13 --set C1_02=2 --set C1_03="$work/out")

tone() { # FILE SECONDS
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((200 + RANDOM % 600)):sample_rate=44100:duration=$2" \
    -ac 2 "$1"
}
mkdir "$work/long-last" "$work/long-first" "$work/long-middle" "$work/library" "$work/equal"
for i in $(seq -w 1 11); do tone "$work/long-last/$i.wav" 20; done
tone "$work/long-last/99.wav" 220
for i in $(seq -w 1 11); do cp "$work/long-last/$i.wav" "$work/long-first/1$i.wav"; done
cp "$work/long-last/99.wav" "$work/long-first/00.wav"
for i in $(seq -w 1 11); do cp "$work/long-last/$i.wav" "$work/long-middle/$i.wav"; done
cp "$work/long-last/99.wav" "$work/long-middle/06x.wav"
for i in $(seq -w 1 60); do tone "$work/library/$i.wav" $((12 + RANDOM % 37)); done
tone "$work/library/20 mix.wav" 240
tone "$work/library/45 mix.wav" 240
for i in $(seq -w 1 16); do tone "$work/equal/$i.wav" 60; done

# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"
timed() { # seconds a command takes, into an emptied output folder
  rm -rf "$work/out"
  local start; start=$(now)
  "$@" >/dev/null 2>&1 || true
  echo "$(now) - $start" | bc
}
longest() { ls -S "$1"/*.wav | head -1; } # the largest WAV is the longest

echo "on $cores cores, medians of $rounds rounds:"
for set in long-last long-first long-middle library equal; do
  runs=(); limits=(); parallels=()
  [ "$set" = equal ] && "$batch" "${options[@]}" --dry-run --shell "$work/$set" >"$work/lines"
  for round in $(seq 1 "$rounds"); do
    alone=$(timed "$batch" "${options[@]}" --jobs 1 "$(longest "$work/$set")")
    serial=$(timed "$batch" "${options[@]}" --jobs 1 "$work/$set")
    limits+=("$(echo "l = $serial / $cores; if ($alone > l) l = $alone; l" | bc -l)")
    runs+=("$(timed "$batch" "${options[@]}" --jobs "$cores" "$work/$set")")
    [ "$set" = equal ] && parallels+=("$(timed sh -c "mkdir -p '$work/out' && parallel --will-cite -j $cores <'$work/lines'")")
  done
  run=$(median "${runs[@]}"); limit=$(median "${limits[@]}")
  printf '  %-12s run %7.2f s  limit %7.2f s  ratio %.2f (target at most 1.10)\n' "$set" "$run" "$limit" \
    "$(echo "$run / $limit" | bc -l)"
  if [ "$set" = equal ]; then
    gnu=$(median "${parallels[@]}")
    printf '  %-12s GNU parallel %7.2f s  ratio %.2f (target at most 1.05)\n' "" "$gnu" "$(echo "$run / $gnu" | bc -l)"
  fi
done
