#!/usr/bin/env bash
# Builds bench/big_inputs.cpp against the release build in build-rel/ and
# runs it under /usr/bin/time -v (needs about 3.5 GB of memory; not in CI).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-rel
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target zel_sample_image_standalone zel_standalone_call >/dev/null
g++ -std=c++17 -O3 -ffp-contract=off -DZEL_STANDALONE_MX -I. -Ihost bench/big_inputs.cpp \
  "$build"/libzel_standalone_call.a "$build"/libzel_sample_image_standalone.a \
  "$build"/libzel_sampler_standalone.a "$build"/libzel_distributions.a \
  "$build"/libzel_log.a "$build"/libzel_standalone_mx.a -o "$build/big_inputs"
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v "$build/big_inputs" 2> "$build/big_inputs.time"
  status=$?
  grep -E "Maximum resident|Elapsed" "$build/big_inputs.time"
  exit $status
fi
"$build/big_inputs"
