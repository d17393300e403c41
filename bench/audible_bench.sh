#!/usr/bin/env bash
# Real-time playback against real sound outputs, the whole show on each: a
# PulseAudio null sink, SDL's disk driver, its dummy driver and no device.
# Prints per output the error of the reported position against what was
# heard (median and worst) and the show's length against the song's.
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
for driver in "${drivers[@]}"; do
  bash "$here/tests/realtime/audible_run.sh" "$build/tests/realtime" "$driver" "$build/brastelwick" "$build" \
    "$work/$driver" -- "$@" || echo "$driver: failed, see $work/$driver" >&2
done
