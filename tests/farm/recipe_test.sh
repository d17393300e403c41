#!/usr/bin/env bash
# recipe_test.sh slurm|parallel PROGRAM SOURCE_DIR: scripts/farm through
# one engine, on daemons of the test's own (daemons.sh): a short capture and
# a short video rendered as stretches are byte for byte what one process
# writes (the video drawn at a size of its own), each task's llvmpipe kept to the task's processors, and a stretch
# that fails, or a node that draws differently, fails the run naming the
# stretch, stops the others and leaves nothing joined. Status 77 (skipped)
# where the engine's programs are missing.
set -euo pipefail
engine=$1 program=$2 src=$3
fps=(--fps 5 --until 3)

skip() { echo "recipe_test: skipped: $*"; exit 77; }
case $engine in
  slurm)
    for p in munged munge slurmctld slurmd sbatch squeue sinfo; do
      command -v "$p" >/dev/null || skip "no $p (scripts/setup installs slurm-wlm and munge)"
    done
    [[ $(id -u) -eq 0 ]] || skip "slurmd starts jobs as their users, which needs root"
    ;;
  parallel)
    for p in parallel sshd ssh ssh-keygen; do
      command -v "$p" >/dev/null || skip "no $p (scripts/setup installs parallel, openssh-server and openssh-client)"
    done
    ;;
  *) echo "usage: recipe_test.sh slurm|parallel PROGRAM SOURCE_DIR" >&2; exit 2 ;;
esac

work=$(mktemp -d)
source "$(dirname "$0")/daemons.sh"
trap 'stop_daemons; rm -rf "$work"' EXIT
cd "$work"
if [[ $engine == slurm ]]; then
  start_slurm
  # Two processors a task to show LP_NUM_THREADS comes from them; one a
  # task where two stretches must run at once on a two-processor node.
  engine_args=(slurm --wait) capture_args=(--cpus 2) failing_args=(--cpus 1)
  threads=2
else
  start_sshd
  # What the sanitizers are told travels to the hosts too.
  engine_args=(parallel --sshlogin host1,host2) capture_args=() failing_args=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [[ -z ${!v:-} ]] || engine_args+=(--parallel --env --parallel "$v"); done
  threads=$(nproc)
fi

failures=0
fault() { echo "recipe_test: $engine: $*" >&2; failures=$((failures + 1)); }
farm() { timeout 240 bash "$src/scripts/farm" "${engine_args[@]}" "$@"; }

"$program" --capture one "${fps[@]}" >one.log 2>&1 || { cat one.log >&2; exit 1; }
# The video drawn at a size of its own, which the stretches take and the plan must let by.
small=(--size 400x300)
"$program" --video one.mp4 "${small[@]}" "${fps[@]}" >one.log 2>&1 || { cat one.log >&2; exit 1; }

# The program as each node runs it, saying the threads llvmpipe was allowed.
cat >recording <<EOF
#!/usr/bin/env bash
[[ " \$* " != *" --stretch "* ]] || echo "\$LP_NUM_THREADS" >>"$work/threads"
exec "$program" "\$@"
EOF
chmod +x recording

# The parent folders are not there yet: the farm makes them.
if farm "${capture_args[@]}" --program "$work/recording" --stretches 3 --capture out/a/shots "${fps[@]}" >capture.log 2>&1; then
  [[ $(ls one) == "$(ls out/a/shots)" ]] || fault "the capture holds other files than one process's"
  for f in one/*; do cmp -s "$f" "out/a/shots/${f#one/}" || { fault "${f#one/} differs from one process's"; break; }; done
  [[ $(sort -u threads) == "$threads" ]] || fault "llvmpipe had $(sort -u threads | paste -sd,) threads, not $threads"
  [[ -z $(ls -A out/a | grep -v '^shots$') ]] || fault "the farm left $(ls -A out/a | grep -v '^shots$') beside the capture"
else
  fault "the capture failed: $(cat capture.log)"
fi
if farm --program "$program" --stretches 2 --video out/b/show.mp4 "${small[@]}" "${fps[@]}" >video.log 2>&1; then
  cmp -s one.mp4 out/b/show.mp4 || fault "the video differs from one process's"
else
  fault "the video failed: $(cat video.log)"
fi

# Each failing program: what the run must say. A stretch that fails waits
# for stretch 1 to be rendering, which the run must then stop.
failing_cases=(
  "stretch 2 fails|farm: stretch 2 of 3 failed on [^:]*: no stretch 2 here"
  "node draws differently|farm: stretch [123] of 3 failed on [^:]*: its fingerprint is 0000000000000000, not the submitter's"
)
for entry in "${failing_cases[@]}"; do
  name=${entry%%|*} says=${entry#*|}
  case_dir=$work/case-${name// /-}
  mkdir -p "$case_dir"
  cat >"$case_dir/program" <<EOF
#!/usr/bin/env bash
case "$name:\$*" in
  "stretch 2 fails:"*"--stretch 2/"*)
    for ((i = 0; i < 600; i++)); do [[ -e "$case_dir/running" ]] && break; sleep 0.1; done
    echo "no stretch 2 here" >&2; exit 1 ;;
  "stretch 2 fails:"*"--stretch 1/"*) echo \$\$ >"$case_dir/running"; exec sleep 900 ;;
  "node draws differently:--fingerprint"*)
    [[ -e "$case_dir/asked" ]] && { echo 0000000000000000; exit 0; }
    touch "$case_dir/asked" ;;
esac
exec "$program" "\$@"
EOF
  chmod +x "$case_dir/program"
  status=0
  farm "${failing_args[@]}" --program "$case_dir/program" --stretches 3 --capture "$case_dir/out/shots" "${fps[@]}" >"$case_dir/log" 2>&1 ||
    status=$?
  if ((status == 0)); then fault "$name: the run succeeded"
  elif ((status == 124)); then fault "$name: the run did not end, the other stretches not stopped"
  else
    grep -qE "^$says" "$case_dir/log" || fault "$name: the run did not say /$says/: $(cat "$case_dir/log")"
  fi
  [[ ! -e $case_dir/out/shots ]] || fault "$name: a capture was joined"
  [[ -z $(ls -A "$case_dir/out") ]] || fault "$name: the farm left $(ls -A "$case_dir/out") behind"
  if [[ -e $case_dir/running ]] && kill -0 "$(cat "$case_dir/running")" 2>/dev/null; then
    fault "$name: stretch 1 still runs after the run"
    kill "$(cat "$case_dir/running")"
  fi
done

((failures == 0)) || exit 1
echo "recipe_test: $engine: the capture and the video are one process's, and a failing stretch fails the run"
