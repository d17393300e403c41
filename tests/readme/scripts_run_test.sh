#!/usr/bin/env bash
# scripts_run_test.sh SOURCE_DIR: scripts/run, started from another folder,
# builds (a no-op on a built tree), starts the demo with its arguments, and
# the demo's relative paths mean that folder, not build/.
set -euo pipefail
src=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd "$work"
"$src/scripts/run" --capture shots --until 0:8 --fps 5 </dev/null >"$work/run.out" 2>&1 ||
  { cat "$work/run.out"; echo "scripts_run_test: scripts/run failed" >&2; exit 1; }
frames=$(ls shots | grep -c '^frame_......\.png$' || true)
[[ -f shots/audio.wav && $frames -gt 10 ]] || { echo "scripts_run_test: shots/ holds $frames frames" >&2; ls shots; exit 1; }
[[ ! -e $src/build/shots ]] || { echo "scripts_run_test: the capture went into build/" >&2; exit 1; }
echo "scripts_run_test: $frames frames and audio.wav in the folder scripts/run was started from"
