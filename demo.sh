#!/usr/bin/env bash
# Installs what is missing, builds the plug-ins and runs the demo: the three
# photos of data/ segmented together into topics.
#   ./demo.sh [OUTDIR]     pictures into OUTDIR (default: demo/out/)
#   ./demo.sh --help       this usage
# Only what the demo needs is installed (scripts/install-deps.sh --demo) and
# built (the plug-ins, not the tests or the benchmarks).
set -euo pipefail
usage() {
  sed -n '2,7s/^# \{0,1\}//p' "$0"
}
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
out="$(realpath -m "${1:-$(dirname "$0")/demo/out}")"
cd "$(dirname "$0")"
scripts/install-deps.sh --demo
echo "Building the plug-ins (log: build/build.log)"
mkdir -p build
# A fresh build folder leaves the tests out, so that their packages are not
# needed; a folder that ./test.sh configured keeps its settings.
configure=()
if [ ! -f build/CMakeCache.txt ]; then
  configure=(-DZEL_BUILD_TESTS=OFF)
fi
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${configure[@]}" &&
       cmake --build build --target plugins -j "$(nproc)"; } > build/build.log 2>&1; then
  tail -n 40 build/build.log >&2
  echo "error: the build failed; the whole log is build/build.log" >&2
  exit 1
fi
# The sampler's progress lines go to the standard error stream, the summary
# to the standard output.
OUT="$out" octave-cli --no-history --no-init-file --no-window-system --quiet --eval '
  crash_dumps_octave_core (false);
  addpath ("toolbox");
  topicseg_setup ("build/mex");
  segmentation_demo ("out", getenv ("OUT"));'
