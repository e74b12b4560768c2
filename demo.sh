#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins and runs the demo: the three
# photos of data/ segmented together into topics. The pictures go to
# demo/out/, or to the folder given as the first argument.
set -euo pipefail
out="$(realpath -m "${1:-$(dirname "$0")/demo/out}")"
cd "$(dirname "$0")"
scripts/install-deps.sh
echo "Building the plug-ins (log: build/build.log)"
mkdir -p build
if ! scripts/build.sh > build/build.log 2>&1; then
  tail -n 40 build/build.log >&2
  echo "error: the build failed; the whole log is build/build.log" >&2
  exit 1
fi
# The sampler's progress lines go to the standard error stream, the summary
# to the standard output.
OUT="$out" octave-cli --no-history --no-init-file --no-window-system --quiet --eval '
  crash_dumps_octave_core (false);
  addpath ("build/mex", "toolbox/demo");
  segmentation_demo ("out", getenv ("OUT"));'
