#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins and runs the demo: three
# photos of data/ segmented together, pictures in demo/out/ (or in the folder
# given as the first argument).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
out="${1:-demo/out}"
OUT="$out" octave-cli --no-history --no-init-file --no-window-system --quiet --eval '
  crash_dumps_octave_core (false);
  addpath ("build/mex", "toolbox/demo");
  segmentation_demo ("out", getenv ("OUT"));'
