#!/usr/bin/env bash
# Real-time playback against real sound outputs, the whole show on each: a
# PulseAudio null sink, SDL's disk driver, its dummy driver and no device.
# Prints per output the error of the reported position against what was
# heard (median, 99th percentile and worst; at the moment the program meant
# and at the frame's swap), the frame times, and the show's length against
# the song's. Each output's folder is kept, with errors.txt (each reading's
# error) and positions.log, for a closer look.
#
#   bench/audible_bench.sh [BUILD [DRIVER...]] [-- PROGRAM ARGS...]
#
# BUILD is the build folder (default build/); the drivers default to
# "pulse disk dummy none". A whole show takes three and a half minutes a
# driver; "-- --until 4" measures a shorter stretch. Goals: a median error
# within 5 ms and a worst within one frame on pulse and disk; the show's
# length within 0.1% of the song's everywhere.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
drivers=()
while (($#)) && [[ $1 != -- ]]; do drivers+=("$1"); shift; done
[[ ${1:-} == -- ]] && shift
((${#drivers[@]})) || drivers=(pulse disk dummy none)
work=$(mktemp -d /tmp/audible_bench.XXXXXX)
export AUDIBLE_KEEP=1
for driver in "${drivers[@]}"; do
  bash "$here/tests/realtime/audible_run.sh" "$build/tests/realtime" "$driver" "$build/brastelwick" "$build" \
    "$work/$driver" -- "$@" || echo "$driver: failed, see $work/$driver" >&2
done
echo "kept in $work"
