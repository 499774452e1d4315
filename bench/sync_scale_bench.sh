#!/bin/bash
# The folder-sync mode over an unchanged library: 100,000 empty sources (100
# folders of 1,000) whose outputs are all up to date, planned (--plan --null)
# and run (nothing converts: every source is SKIPPED), against
# `find DIR -type f | sort -f` on the same tree. The outputs and the record
# are made by sync_scale_prepare, with the program's own record code.
# Prints the medians of ROUNDS rounds, their ratios and the peak resident
# memory. Targets: ratio under 2, memory under 200 MB. A second baseline,
# `find DIR -type f -printf '%s %T@ %p\n' | sort -f`, reads each source's size
# and date as the mode must: the ratios to it show what the rest costs.
# Usage: bench/sync_scale_bench.sh BUILD_FOLDER [ROUNDS]
set -eu
build=${1:?usage: sync_scale_bench.sh BUILD_FOLDER [ROUNDS]}
rounds=${2:-3}
batch=$build/sorvane-batch
prepare=$build/bench/sync_scale_prepare
[ -x "$batch" ] && [ -x "$prepare" ] || { echo "no $batch or $prepare" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/none.ini"
tree=$work/tree
mkdir -p "$tree"
for folder in $(seq -w 0 99); do
  mkdir "$tree/Artist $folder - Album"
  (cd "$tree/Artist $folder - Album" && seq -f "%03g Track of the Day, take $folder.flac" 0 999 | xargs -d '\n' touch)
done
"$prepare" "$tree" "$work/out" 13
options=(--settings "$work/none.ini" --set C3_01=13 --set C1_02=4 --set C1_03="$work/out")
find "$tree" -type f -print0 >"$work/list"

# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"
find_times=(); stat_times=(); plan_times=(); run_times=(); peaks=()
for round in $(seq 1 "$rounds"); do
  /usr/bin/time -f '%e' -o "$work/time" sh -c 'find "$1" -type f | sort -f >"$2"' sh "$tree" "$work/sorted"
  find_times+=("$(cat "$work/time")")
  /usr/bin/time -f '%e' -o "$work/time" sh -c 'find "$1" -type f -printf "%s %T@ %p\n" | sort -f >"$2"' sh "$tree" "$work/sorted"
  stat_times+=("$(cat "$work/time")")
  /usr/bin/time -f '%e %M' -o "$work/time" "$batch" "${options[@]}" --plan --null --files-from "$work/list" \
    >"$work/plan" 2>/dev/null
  read -r seconds kib <"$work/time"; plan_times+=("$seconds"); peaks+=("$kib")
  /usr/bin/time -f '%e %M' -o "$work/time" "$batch" "${options[@]}" --null --files-from "$work/list" \
    >"$work/run" 2>"$work/summary" || true
  read -r seconds kib <"$work/time"; run_times+=("$seconds"); peaks+=("$kib")
done
skipped=$(tr '\0' '\n' <"$work/run" | grep -c '^SKIPPED$' || true)
[ "$skipped" = 100000 ] || { echo "the run skipped $skipped sources, not 100,000: $(cat "$work/summary")" >&2; exit 1; }
find_time=$(median "${find_times[@]}")
stat_time=$(median "${stat_times[@]}")
plan_time=$(median "${plan_times[@]}")
run_time=$(median "${run_times[@]}")
printf 'find | sort -f: %.2f s; with sizes and dates (find -printf): %.2f s\n' "$find_time" "$stat_time"
printf 'plan of 100,000 unchanged sources: %.2f s, ratio %.2f (target under 2), %.2f to find -printf\n' \
  "$plan_time" "$(echo "$plan_time / $find_time" | bc -l)" "$(echo "$plan_time / $stat_time" | bc -l)"
printf 'run of 100,000 unchanged sources: %.2f s, ratio %.2f (target under 2), %.2f to find -printf\n' \
  "$run_time" "$(echo "$run_time / $find_time" | bc -l)" "$(echo "$run_time / $stat_time" | bc -l)"
printf 'peak resident memory: %.1f MB (target under 200 MB)\n' "$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1 | awk '{ print $1 / 1024 }')"
