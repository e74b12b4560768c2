#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins and runs the demo.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
octave-cli --no-history --no-init-file --eval \
  "addpath('build/mex'); topic_word_counts([1;2;2;3], [1;1;2;2], 3, 2)"
