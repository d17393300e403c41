#!/usr/bin/env bash
# One real-time run of the program on one sound output, measured against what
# was heard:
#
#   audible_run.sh TOOLS DRIVER PROGRAM DATA WORK [--end ORDER:ROW]
#                  [--limits MEDIAN_MS WORST_MS LENGTH_PCT PACE_PCT] [-- ARGS...]
#
# TOOLS holds audible_record and audible_error; DRIVER is one of
#   pulse  a PulseAudio server of its own on a null sink, its monitor recorded
#   disk   SDL's disk driver, its file watched as it grows
#   dummy  SDL's dummy driver (nothing to record: the pacing only)
#   none   no audio device at all (the silent output: the pacing only)
# --end ORDER:ROW ends the run there (--until) instead of at the song's end.
# PROGRAM runs with --data DATA --window ARGS, its position log, recording
# and server in the fresh folder WORK; DATA "song" is WORK/song with the
# measurements' own short song (audible_song). Prints one line: DRIVER:
# figures, and removes WORK when they are within the limits, unless
# AUDIBLE_KEEP is set (WORK/errors.txt then holds each reading's error).
set -euo pipefail

tools=$1 driver=$2 program=$3 data=$4 work=$5
shift 5
limits=() until=()
if [[ ${1:-} == --end ]]; then until=(--until "$2"); limits+=(--end "$2"); shift 2; fi
if [[ ${1:-} == --limits ]]; then limits+=(--limits "$2" "$3" "$4" "$5"); shift 5; fi
[[ ${1:-} == -- ]] && shift

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [[ $data == song ]]; then
  data=$work/song
  "$tools/audible_song" "$data"
fi
module=$data/data/beq2.it
log=$work/positions.log
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap cleanup EXIT

# Waits up to 10 s for a command to succeed.
await() {
  local i
  for ((i = 0; i < 200; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.05
  done
  echo "$driver: timed out waiting for: $*" >&2
  return 1
}

# The recorders' stamps are only as good as their wake-ups: on a busy
# machine they get a real-time priority where it is allowed.
urgent=()
if chrt -f 10 true 2>/dev/null; then
  urgent=(chrt -f 10)
elif nice -n -19 true 2>/dev/null; then
  urgent=(nice -n -19)
fi

# The program refuses to play to no display; where there is none, SDL's
# offscreen driver stands in for one (the sound is what is measured).
[[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]] || export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}

analyse=("$tools/audible_error" --log "$log" --module "$module" --errors "$work/errors.txt" "${limits[@]}")
env=(BRASTELWICK_POSITION_LOG="$log")
case $driver in
pulse)
  # The server's whole state in the work folder: no other server or user
  # setting is touched, and parallel runs do not meet.
  mkdir -p "$work/pulse"
  export HOME=$work/pulse PULSE_RUNTIME_PATH=$work/pulse PULSE_STATE_PATH=$work/pulse
  export PULSE_SERVER=unix:$work/pulse/native
  unset DBUS_SESSION_BUS_ADDRESS || true
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
    --log-target=file:"$work/pulse/server.log" \
    -L "module-null-sink sink_name=null ${NULL_SINK_ARGS:-}" -L "module-native-protocol-unix socket=$work/pulse/native" &
  pids+=($!)
  await pactl info
  "${urgent[@]}" "$tools/audible_record" pulse null.monitor "$work/heard.raw" "$work/heard.stamps" &
  pids+=($!)
  await test -s "$work/heard.stamps"
  env+=(SDL_AUDIODRIVER=pulseaudio)
  analyse+=(--recording "$work/heard.raw" --stamps "$work/heard.stamps" --smooth 25)
  ;;
disk)
  "${urgent[@]}" "$tools/audible_record" file "$work/heard.raw" "$work/heard.stamps" &
  pids+=($!)
  await test -e "$work/heard.stamps"  # the watch is set before the file appears
  env+=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/heard.raw")
  analyse+=(--recording "$work/heard.raw" --stamps "$work/heard.stamps" --file)
  ;;
dummy) env+=(SDL_AUDIODRIVER=dummy) ;;
none) env+=(SDL_AUDIODRIVER=none-at-all) ;;
*)
  echo "audible_run: unknown driver $driver" >&2
  exit 2
  ;;
esac

status=0
env "${env[@]}" timeout 900 "$program" --data "$data" --window "${until[@]}" "$@" >"$work/program.out" 2>"$work/program.err" || status=$?
cleanup
if ((status != 0)); then
  echo "$driver: the program failed with status $status" >&2
  tail -5 "$work/program.err" >&2
  exit 1
fi
echo -n "$driver: "
"${analyse[@]}"
[[ -n ${AUDIBLE_KEEP:-} ]] || rm -rf "$work"
