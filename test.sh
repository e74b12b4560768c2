#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the C++ tests under AddressSanitizer, LeakSanitizer and UBSan, and
#      the Octave tests of the plug-ins built with ASan and UBSan in an
#      Octave with the ASan runtime preloaded (build-asan/, gcc; the tests
#      that measure the process's memory run in part 3 only);
#   2. every fuzz corpus and crash regression replayed, then a short fuzz
#      run of every target, all at once (build-fuzz/, clang and libFuzzer;
#      ZEL_FUZZ_SECONDS per target, default 30);
#   3. the whole suite, C++ and Octave, in the normal build (build/).
# Every part runs even when an earlier one failed; the output ends with the
# summary of part 3, and the exit status is non-zero when any part failed.
#   ./test.sh              all three parts (takes the whole machine a while)
#   ./test.sh --help       this usage
# Environment: ZEL_FUZZ_SECONDS, the seconds of each fuzz target's short run
# in part 2 (default 30).
set -uo pipefail
# The usage is this header, so that the two cannot drift apart.
usage() {
  sed -n '2,17s/^# \{0,1\}//p' "$0"
}
# Any argument is a mistake or a request for help: the suite starts only
# when none is given.
if [ $# -gt 0 ]; then
  case "$1" in
    -h | --help) usage; exit 0 ;;
    *) echo "test.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
  esac
fi
cd "$(dirname "$0")"
scripts/install-deps.sh || exit 1

cores="$(nproc)"
# The three builds share the machine: a third of the cores each, plus one.
build_jobs=$(( cores / 3 + 1 ))
fuzz_seconds="${ZEL_FUZZ_SECONDS:-30}"
failed=()

# build DIR LOG CMAKE_ARGS...: configures and builds quietly into LOG.
build() {
  local dir="$1" log="$2"
  shift 2
  { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" &&
    cmake --build "$dir" -j "$build_jobs"; } >"$log" 2>&1
}

mkdir -p build-logs
echo "== building build/, build-asan/ and build-fuzz/ (logs in build-logs/)"
# Tests on explicitly: ./demo.sh may have configured build/ without them.
# The two gcc builds turn every warning into an error, so that none creeps in.
build build build-logs/build.log -DZEL_BUILD_TESTS=ON -DZEL_WERROR=ON &
main_pid=$!
build build-asan build-logs/build-asan.log -DZEL_SANITIZE=ON -DZEL_WERROR=ON &
asan_pid=$!
CXX=clang++ build build-fuzz build-logs/build-fuzz.log -DZEL_FUZZ=ON -DZEL_BUILD_TESTS=OFF &
fuzz_pid=$!

report_build() {
  local pid="$1" name="$2" log="$3"
  if wait "$pid"; then return 0; fi
  echo "== $name: the build FAILED; the end of $log:"
  tail -n 40 "$log"
  failed+=("$name build")
  return 1
}
report_build "$main_pid" build build-logs/build.log; main_ok=$?
report_build "$asan_pid" build-asan build-logs/build-asan.log; asan_ok=$?
report_build "$fuzz_pid" build-fuzz build-logs/build-fuzz.log; fuzz_ok=$?

if [ "$asan_ok" -eq 0 ]; then
  echo "== C++ tests under ASan, LSan and UBSan; Octave tests with ASan and UBSan plug-ins"
  ctest --test-dir build-asan --output-on-failure -j "$cores" ||
    failed+=("sanitizer tests")
fi

if [ "$fuzz_ok" -eq 0 ]; then
  echo "== fuzz corpora and regressions"
  tests/fuzz/replay.sh build-fuzz || failed+=("fuzz replay")
  echo "== short fuzz runs (${fuzz_seconds} s per target)"
  rm -rf build-fuzz/ci-campaign
  tests/fuzz/campaign.sh -s -t "$fuzz_seconds" -b build-fuzz -o build-fuzz/ci-campaign ||
    failed+=("short fuzz runs")
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf '== FAILED so far: %s\n' "$(IFS=,; echo "${failed[*]}")"
fi

if [ "$main_ok" -eq 0 ]; then
  echo "== the whole suite in build/"
  ctest --test-dir build --output-on-failure -j "$cores" || failed+=("main tests")
fi
[ ${#failed[@]} -eq 0 ]
