#!/usr/bin/env bash
# Configures and builds the plug-ins, the tests and the benchmarks in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_TESTS=ON "$@" >/dev/null
cmake --build build -j "$(nproc)"
