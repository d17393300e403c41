# The daemons scripts/farm's tests run against, each the test's own: a
# one-node Slurm (munge on a private socket, slurmctld and slurmd on free
# loopback ports, no cgroups, its state in the test's folder) and sshd on
# 127.0.0.1 with keys made for the run. Sourced by recipe_test.sh, which
# sets $work; stop_daemons stops whatever was started.

daemon_pids=()

stop_daemons() {
  # The jobs first: a step left behind keeps reporting to a controller gone.
  if [[ -n ${SLURM_CONF:-} ]]; then
    scancel --user="$(id -un)" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do [[ -z $(squeue -h -o %i 2>/dev/null) ]] && break; sleep 0.2; done
  fi
  # The last started first: slurmd before slurmctld, both before munged.
  for ((i = ${#daemon_pids[@]} - 1; i >= 0; i--)); do stop_daemon "${daemon_pids[i]}"; done
  daemon_pids=()
}

# SIGTERM, and SIGKILL after ten seconds: slurmd may wait on steps for ever.
stop_daemon() {
  kill "$1" 2>/dev/null || return 0
  (sleep 10; kill -KILL "$1" 2>/dev/null) &
  local watchdog=$!
  wait "$1" 2>/dev/null || true
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
}

# Loopback ports free now, one a line. Bound together so that none repeats.
free_ports() {
  python3 -c '
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held: s.bind(("127.0.0.1", 0))
print("\n".join(str(s.getsockname()[1]) for s in held))' "$1"
}

# Polls CHECK (a command) until it succeeds, for at most SECONDS; else says
# WHAT did not start and shows LOG.
await() {  # SECONDS WHAT LOG CHECK...
  local seconds=$1 what=$2 log=$3
  shift 3
  for ((i = 0; i < seconds * 5; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "recipe_test: $what did not start in ${seconds} s; its log:" >&2
  tail -n 20 "$log" >&2 || true
  return 1
}

start_slurm() {
  local dir=$work/slurm ports
  mkdir -p "$dir/state" "$dir/spool"
  # munged wants every folder above its socket searchable by all.
  chmod 755 "$work" "$dir"
  head -c 1024 /dev/urandom >"$dir/munge.key"
  chmod 600 "$dir/munge.key"
  munged --foreground --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
    --pid-file="$dir/munged.pid" --seed-file="$dir/munge.seed" --log-file="$dir/munged.log" 2>/dev/null &
  daemon_pids+=($!)
  await 20 munged "$dir/munged.log" munge -n -S "$dir/munge.socket" || return 1

  mapfile -t ports < <(free_ports 2)
  : >"$dir/plugstack.conf"
  cat >"$dir/slurm.conf" <<EOF
ClusterName=farm$$x$RANDOM
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
SlurmUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge.socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
PlugStackConfig=$dir/plugstack.conf
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
NodeName=farmnode NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=farm Nodes=farmnode Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -D -i -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
  daemon_pids+=($!)
  slurmd -D -N farmnode -f "$SLURM_CONF" >"$dir/slurmd.out" 2>&1 &
  daemon_pids+=($!)
  await 60 "slurmctld and slurmd" "$dir/slurmctld.log" node_idle || { tail -n 20 "$dir/slurmd.log" >&2; return 1; }
}

node_idle() { [[ $(sinfo -h -n farmnode -o %T) == idle ]]; }

# Two sshd on 127.0.0.1, host1 and host2 in $work/ssh/config, which
# $PARALLEL_SSH hands to ssh; the current user may log in with a key of the run.
start_sshd() {
  local dir=$work/ssh ports user
  user=$(id -un)
  mkdir -p "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/user_key"
  cp "$dir/user_key.pub" "$dir/authorized_keys"
  # sshd run as root separates privileges into this folder, made at boot by the package.
  [[ $(id -u) -ne 0 ]] || mkdir -p /run/sshd
  mapfile -t ports < <(free_ports 2)
  : >"$dir/config"
  for n in 1 2; do
    cat >"$dir/sshd$n.conf" <<EOF
ListenAddress 127.0.0.1:${ports[n - 1]}
HostKey $dir/host_key
PidFile $dir/sshd$n.pid
AuthorizedKeysFile $dir/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
LogLevel ERROR
EOF
    "$(command -v sshd)" -D -e -f "$dir/sshd$n.conf" 2>"$dir/sshd$n.log" &
    daemon_pids+=($!)
    cat >>"$dir/config" <<EOF
Host host$n
  HostName 127.0.0.1
  Port ${ports[n - 1]}
  HostKeyAlias farm-host
  User $user
  IdentityFile $dir/user_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking yes
  UserKnownHostsFile $dir/known_hosts
  GlobalKnownHostsFile /dev/null
EOF
  done
  echo "farm-host $(cat "$dir/host_key.pub")" >"$dir/known_hosts"
  export PARALLEL_SSH="ssh -F $dir/config"
  for n in 1 2; do await 30 "sshd $n" "$dir/sshd$n.log" $PARALLEL_SSH "host$n" true || return 1; done
}
