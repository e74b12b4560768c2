#!/usr/bin/env bash
# The speed-up of topicseg_batch over cores: 32 small photos as 32 tasks,
# run by a serial loop of topicseg_segment calls and by topicseg_batch, one
# after another and through parcellfun with 1, 2, 4 and 8 processes, all in
# one run on this machine; checks that every result is the serial loop's,
# bit for bit.
#   bench/batch/run.sh [REPEATS]     (default 2; each time is the least of REPEATS)
# Installs what is missing (octave-parallel among the test packages) and
# builds the plug-ins in build/. About two minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps.sh
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build --target plugins -j 4 >/dev/null
octave-cli --no-history --no-init-file --no-window-system --quiet \
  bench/batch/speedup.m "$root/build/mex" "${1:-2}"
