#!/bin/bash
# Planning a long list: `sorvane-batch --plan --null --files-from LIST` over
# 100,000 empty files (100 folders of 1,000; LIST from `find -print0`),
# against `find DIR -type f | sort -f` on the same tree. Prints the medians
# of ROUNDS rounds, their ratio, and the plan's peak resident memory.
# Target: ratio under 2, memory under 150 MB. The tree is made once in
# FOLDER when given (default: a temporary folder).
# Usage: bench/plan_scale_bench.sh BUILD_FOLDER [ROUNDS] [FOLDER]
set -eu
build=${1:?usage: plan_scale_bench.sh BUILD_FOLDER [ROUNDS] [FOLDER]}
rounds=${2:-5}
batch=$build/sorvane-batch
[ -x "$batch" ] || { echo "no $batch" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/none.ini" # no settings: every option as it starts
root=${3:-$work}
tree=$root/tree
if [ ! -e "$tree/.complete" ]; then
  rm -rf "$tree"
  mkdir -p "$tree"
  for folder in $(seq -w 0 99); do
    mkdir "$tree/Artist $folder - Album"
    (cd "$tree/Artist $folder - Album" && seq -f "%03g Track of the Day, take $folder.flac" 0 999 | xargs -d '\n' touch)
  done
  touch "$tree/.complete"
fi
find "$tree" -type f ! -name .complete -print0 >"$work/list"

# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"
plan_times=(); find_times=(); peaks=()
for round in $(seq 1 "$rounds"); do
  /usr/bin/time -f '%e' -o "$work/time" sh -c 'find "$1" -type f | sort -f >"$2"' sh "$tree" "$work/sorted"
  find_times+=("$(cat "$work/time")")
  /usr/bin/time -f '%e %M' -o "$work/time" "$batch" --settings "$work/none.ini" --set C3_01=13 \
    --plan --null --files-from "$work/list" >"$work/plan" 2>/dev/null
  read -r seconds kib <"$work/time"
  plan_times+=("$seconds"); peaks+=("$kib")
done
records=$(tr -cd '\0' <"$work/plan" | wc -c)
[ "$records" = 300000 ] || { echo "the plan has $records fields, not 300,000" >&2; exit 1; }
plan_time=$(median "${plan_times[@]}")
find_time=$(median "${find_times[@]}")
printf 'plan of 100,000 sources from --files-from: %.2f s, find | sort -f: %.2f s, ratio %.2f (target under 2)\n' \
  "$plan_time" "$find_time" "$(echo "$plan_time / $find_time" | bc -l)"
printf 'peak resident memory of the plan: %.1f MB (target under 150 MB)\n' "$(echo "$(median "${peaks[@]}") / 1024" | bc -l)"
