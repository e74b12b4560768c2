#!/usr/bin/env bash
# Builds the big_inputs target (bench/big_inputs.cpp) in the release build
# build-rel/ and runs it under /usr/bin/time -v (needs about 3.5 GB of
# memory; not in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target big_inputs >/dev/null
if [ -x /usr/bin/time ]; then
  status=0
  /usr/bin/time -v "$build/bench/big_inputs" 2> "$build/big_inputs.time" || status=$?
  grep -E "Maximum resident|Elapsed" "$build/big_inputs.time"
  exit $status
fi
"$build/bench/big_inputs"
