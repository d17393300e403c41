#!/usr/bin/env bash
# The whole show captured through scripts/farm slurm against one process:
# wall time of one process, then of the farm with each count of array
# tasks on a one-node Slurm of its own (tests/farm/daemons.sh), each task
# given the node's processors shared out, each capture checked against one
# process's. Run it pinned, e.g. taskset -c 0-10, on an otherwise quiet
# machine; the captures need about 5 GB each at 800 by 600.
#
#   bench/farm_slurm.sh [PROGRAM [TASKS...]] [-- PROGRAM ARGS...]   # default: build/brastelwick, 2 4 8
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$here/build/brastelwick
counts=()
if (($#)) && [[ $1 != -- ]]; then program=$(cd "$(dirname "$1")" && pwd)/${1##*/}; shift; fi
while (($#)) && [[ $1 != -- ]]; do counts+=("$1"); shift; done
(($#)) && shift
((${#counts[@]})) || counts=(2 4 8)
[[ $(id -u) -eq 0 ]] || { echo "farm_slurm: slurmd starts jobs as their users, which needs root" >&2; exit 2; }

work=$(mktemp -d)
source "$here/tests/farm/daemons.sh"
trap 'stop_daemons; rm -rf "$work"' EXIT
cd "$work"
start_slurm
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
cpus=$(nproc)

seconds() { local start=$EPOCHREALTIME; "$@" >"$work/last.log" 2>&1 || { cat "$work/last.log" >&2; exit 1; }
            awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }'; }
one=$(seconds "$program" --capture one "$@")
printf 'farm_slurm: %d processors, load %s at the start\n' "$cpus" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %9s %8s\n' run "wall s" "vs one"
printf '%-28s %9.1f %8s\n' "one process" "$one" 1.00
for n in "${counts[@]}"; do
  per=$((cpus / n > 0 ? cpus / n : 1))
  t=$(seconds bash "$here/scripts/farm" slurm --wait --program "$program" --stretches "$n" --cpus "$per" \
      --capture farm "$@")
  diff -rq one farm >/dev/null || { echo "farm_slurm: $n tasks: the capture differs from one process's" >&2; exit 1; }
  rm -rf farm
  printf '%-28s %9.1f %8.2f\n' "$n tasks of $per processors" "$t" "$(awk -v a="$one" -v b="$t" 'BEGIN { print a / b }')"
done
printf 'farm_slurm: load %s at the end\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
