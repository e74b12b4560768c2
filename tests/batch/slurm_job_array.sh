#!/usr/bin/env bash
# scripts/segment-batch submit through a real Slurm: a one-node cluster of
# Debian's slurm-wlm (slurmctld and slurmd on this machine, on free ports,
# authenticated by a munged of its own), everything in SCRATCH and stopped
# at the end. The job array's results must be those of the same tasks run
# by hand, bit for bit, and its gather job must find every task.
#   slurm_job_array.sh SOURCE_DIR MEX_DIR SCRATCH
# Needs root, as slurmd does to start jobs, and a cgroup file system; exits
# 77 (skipped) otherwise.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
mex_dir=$2
scratch=$3
if [ "$(id -u)" -ne 0 ]; then
  echo "slurm_job_array: skipped: slurmd must run as root"
  exit 77
fi
# slurmd sets up its cgroup plugin whatever the configuration says, and
# gives up without a cgroup file system (a bare chroot has none).
if [ -z "$(ls -A /sys/fs/cgroup 2>/dev/null)" ]; then
  echo "slurm_job_array: skipped: slurmd needs a cgroup file system at /sys/fs/cgroup"
  exit 77
fi
for command in munged mungekey slurmctld slurmd sbatch squeue sinfo; do
  command -v "$command" >/dev/null || {
    echo "slurm_job_array: $command is missing: run scripts/install-deps.sh" >&2
    exit 1
  }
done

rm -rf "$scratch"
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/log" "$scratch/jobs"
scratch=$(cd "$scratch" && pwd)
# munged wants its socket's folder open to all and its key private.
mkdir -m 0755 "$scratch/munge"
mkdir -m 0700 "$scratch/munge/key"

daemons=()
stop_daemons() {
  local pid
  for pid in "${daemons[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${daemons[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_daemons EXIT
started=$(date +%s)

mungekey --create --keyfile="$scratch/munge/key/munge.key"
munged --foreground --socket="$scratch/munge/socket" \
  --key-file="$scratch/munge/key/munge.key" --pid-file="$scratch/munge/munged.pid" \
  --log-file="$scratch/log/munged.log" --seed-file="$scratch/munge/key/seed" \
  >"$scratch/log/munged.out" 2>&1 &
daemons+=($!)

# wait_for SECONDS COMMAND...: COMMAND again and again until it succeeds
# or SECONDS have passed. Slurm's clients wait for an absent controller
# for their own time-outs, so each call is cut short too.
wait_for() {
  local end=$(( $(date +%s) + $1 ))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.1
  done
}
node_idle() { [ "$(timeout 5 sinfo -h -o %T 2>/dev/null)" = idle ]; }
queue_empty() {
  local jobs
  jobs=$(timeout 5 squeue -h 2>/dev/null) && [ -z "$jobs" ]
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
node=$(hostname -s)
export SLURM_CONF="$scratch/slurm.conf"
cat >"$SLURM_CONF" <<CONF
ClusterName=topicseg-ci
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MailProg=/bin/true
NodeName=$node NodeAddr=127.0.0.1 CPUs=4 RealMemory=2000 State=UNKNOWN
PartitionName=ci Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF

wait_for 5 test -S "$scratch/munge/socket" || true
slurmctld -D -i >"$scratch/log/slurmctld.out" 2>&1 &
daemons+=($!)
slurmd -D >"$scratch/log/slurmd.out" 2>&1 &
daemons+=($!)
if ! wait_for 60 node_idle; then
  echo "slurm_job_array: the node did not come up within a minute; the logs:" >&2
  tail -n 20 "$scratch"/log/* >&2
  exit 1
fi
echo "slurm_job_array: Slurm up in $(( $(date +%s) - started )) s"

# Two groups of the repository's photos, two chains each: four tasks.
cd "$scratch/jobs"
cat >photos.txt <<LIST
# one photo alone, then two together
$source_dir/data/coffee.png
$source_dir/data/chelsea.png $source_dir/data/tulips.png
LIST
options=(--chains 2 --K 3 --schedule 10,5,5 --site_size 16 --V 12)
"$source_dir/scripts/segment-batch" submit photos.txt array "${options[@]}" \
  --align chains --mex "$mex_dir"
if ! wait_for 120 queue_empty; then
  echo "slurm_job_array: the jobs did not end in two minutes:" >&2
  timeout 5 squeue >&2 || true
  tail -n 20 "$scratch"/log/* >&2
  exit 1
fi
echo "slurm_job_array: job array and gather done in $(( $(date +%s) - started )) s"

status=0
for t in 1 2 3 4; do
  [ -f "array/slurm-"*"_$t.out" ] || { echo "slurm_job_array: no output of array task $t" >&2; status=1; }
done
gather_out=$(cat array/slurm-*-gather.out)
echo "$gather_out"
case "$gather_out" in
  *"segment-batch: 4 of 4 tasks done"*) ;;
  *) echo "slurm_job_array: the gather job did not find the 4 tasks" >&2; status=1 ;;
esac
[ -f array/gathered.mat ] || { echo "slurm_job_array: no array/gathered.mat" >&2; status=1; }

# The same tasks by hand.
for t in 1 2 3 4; do
  "$source_dir/scripts/segment-batch" run photos.txt by-hand "${options[@]}" \
    --task "$t" --mex "$mex_dir" >/dev/null
done
octave-cli --no-history --no-init-file --no-window-system --quiet \
  "$source_dir/tests/batch/same_results.m" "$mex_dir" array by-hand || status=1
exit "$status"
