#!/usr/bin/env bash
#SBATCH --job-name=segment-batch
#SBATCH --cpus-per-task=1
# One task of a batch of topicseg_batch as a Slurm job: scripts/segment-batch
# with the arguments the job was submitted with. From the root of the
# topicseg repository:
#
#   tasks=$(scripts/segment-batch prepare photos.txt out --chains 3)
#   job=$(sbatch --parsable --array=1-$tasks --output='out/slurm-%A_%a.out' \
#           scripts/segment-batch.sbatch run photos.txt out --chains 3)
#   sbatch --dependency=afterany:${job%%;*} --output='out/slurm-%j-gather.out' \
#     scripts/segment-batch.sbatch gather out --align chains
#
# or all three at once: scripts/segment-batch submit photos.txt out --chains 3
# --align chains. Each array task runs the task SLURM_ARRAY_TASK_ID names
# (1..tasks); the gather job runs when every task has ended, however it
# ended. Slurm runs a copy of this file, so scripts/segment-batch is found
# in the folder sbatch was called in (SLURM_SUBMIT_DIR): submit from the
# repository root. Set the partition, time limit and so on with #SBATCH
# lines here or with sbatch's options.
set -euo pipefail
tool="${SLURM_SUBMIT_DIR:?segment-batch.sbatch: submit it with sbatch}/scripts/segment-batch"
if [ ! -x "$tool" ]; then
  echo "segment-batch.sbatch: no $tool: submit from the root of the topicseg repository" >&2
  exit 2
fi
exec "$tool" "$@"
