#!/bin/bash
# What converting on other machines costs, measured on this one: the same
# sources converted to MP3 by `sorvane-batch --jobs 2`, and by
# `sorvane-batch --hosts 1/127.0.0.2,1/127.0.0.3` on two real OpenSSH servers
# on loopback addresses (every source and output goes through ssh and rsync,
# the converters share this machine's cores as in the plain run). Prints the
# medians of ROUNDS rounds, their ratio and the job slot's overhead per
# source: (hosts - plain) x 2 slots / sources. Target: at most 0.4 s.
# Usage: bench/parallel_recipe_bench.sh BUILD_FOLDER [ROUNDS] [SOURCES] [SECONDS]
set -eu
build=$(cd "${1:?usage: parallel_recipe_bench.sh BUILD_FOLDER [ROUNDS] [SOURCES] [SECONDS]}" && pwd)
rounds=${2:-5}
count=${3:-24}
seconds=${4:-2}
[ -x "$build/sorvane-batch" ] || { echo "no $build/sorvane-batch" >&2; exit 1; }
for program in /usr/sbin/sshd; do
  command -v "$program" >/dev/null || { echo "$program is missing" >&2; exit 1; }
done

work=$(mktemp -d)
export SSH_HOSTS="$work/ssh"
# shellcheck source=tests/e2e/lib/ssh-hosts.bash
source "$(cd "$(dirname "$0")/.." && pwd)/tests/e2e/lib/ssh-hosts.bash"
# shellcheck source=bench/lib/timing.bash
source "$(dirname "${BASH_SOURCE[0]}")/lib/timing.bash"
trap 'stop_ssh_hosts; rm -rf "$work"' EXIT
export PATH="$build:$PATH" HOME="$work/home" PARALLEL_SSH="$SSH_HOSTS/ssh"
mkdir "$HOME" "$work/library"
start_ssh_hosts
start_ssh_host a 127.0.0.2 2>/dev/null
start_ssh_host b 127.0.0.3 2>/dev/null
cd "$work/library"
for i in $(seq -w 1 "$count"); do
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((200 + 10 * 10#$i)):sample_rate=44100:duration=$seconds" \
    -ac 2 "tone $i.wav"
done
printf '[SET1]\nC1_02=2\nC1_03=%s/out\n[SET3]\nC3_01=13\n' "$work/library" >job.ini

timed() { # seconds one command takes, into an emptied output folder
  rm -rf out
  local start; start=$(now)
  "$@" </dev/null >/dev/null 2>&1 || true
  [ "$(find out -name '*.mp3' | wc -l)" = "$count" ] || { echo "not $count outputs after: $*" >&2; exit 1; }
  echo "$(now) - $start" | bc
}

plain_rounds=(); hosts_rounds=()
for round in $(seq 1 "$rounds"); do
  plain_rounds+=("$(timed sorvane-batch --settings job.ini --jobs 2 .)")
  hosts_rounds+=("$(timed sorvane-batch --settings job.ini --hosts 1/127.0.0.2,1/127.0.0.3 .)")
done
plain_time=$(median "${plain_rounds[@]}")
hosts_time=$(median "${hosts_rounds[@]}")
echo "$count sources of $seconds s to MP3, two at a time, medians of $rounds rounds:"
printf '  sorvane-batch --jobs 2                         %7.3f s\n' "$plain_time"
printf '  sorvane-batch --hosts on two ssh hosts here    %7.3f s  ratio %.2f\n' "$hosts_time" \
  "$(echo "$hosts_time / $plain_time" | bc -l)"
printf '  job slot overhead per source                   %7.3f s  (target at most 0.4 s)\n' \
  "$(echo "($hosts_time - $plain_time) * 2 / $count" | bc -l)"
