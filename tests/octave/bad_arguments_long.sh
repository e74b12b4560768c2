#!/usr/bin/env bash
# The bad-argument sweeps of tests/octave/test_bad_arguments_*.m, longer and
# with other seeds than in CI, on demand:
#   tests/octave/bad_arguments_long.sh [-b BUILD] [-s SCALE] [-o SEED] [-j JOBS]
# BUILD is a built build folder (default build/); in a ZEL_SANITIZE build
# (build-asan/ of test.sh) the plug-ins carry ASan and UBSan and run in an
# Octave with the ASan runtime preloaded. SCALE multiplies the number of
# calls of every sweep (default 20); SEED is added to every sweep's seed
# (default 1, so that the calls differ from CI's). JOBS test files run at a
# time (default 4). Prints each sweep's counts and each file's verdict;
# exits non-zero when a file fails. Each file's output is kept in
# BUILD/bad_arguments_long/.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=build
scale=20
seed=1
jobs=4
while getopts "b:s:o:j:" option; do
  case "$option" in
    b) build=$OPTARG ;;
    s) scale=$OPTARG ;;
    o) seed=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
build=$(cd "$build" && pwd) || exit 2
[ -d "$build/mex" ] || { echo "no plug-ins in $build/mex: build first" >&2; exit 2; }

export ZEL_SWEEP_SCALE=$scale ZEL_SWEEP_SEED=$seed ZEL_SWEEP_REPORT=1
if grep -q '^ZEL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  LD_PRELOAD=$("$compiler" -print-file-name=libasan.so)
  export LD_PRELOAD ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
fi
logs="$build/bad_arguments_long"
mkdir -p "$logs"

# Each file dumps the samplers' state to a file of its own, so that files
# running at once, and other runs on the machine, keep theirs apart.
run_file() { # TEST_FILE: runs it, keeps its output, prints the verdict
  local name log
  name=$(basename "$1" .m)
  log="$logs/$name.log"
  if (cd "$logs" && TOPICSEG_DUMP_FILE="$logs/$name.state" \
        octave-cli --no-history --no-init-file --no-window-system --quiet \
        "$here/run_octave_test.m" "$build/mex" "$1") >"$log" 2>&1; then
    echo "passed: $name"
  else
    echo "FAILED: $name (see $log)"
  fi
}
export -f run_file
export here build logs

echo "== bad-argument sweeps: $scale times the CI calls, seeds + $seed, plug-ins of $build${LD_PRELOAD:+ (ASan)}"
start=$SECONDS
verdicts=$(printf '%s\n' "$here"/test_bad_arguments_*.m | xargs -P "$jobs" -I{} bash -c 'run_file "$1"' _ {})
grep -h '^bad_arguments_sweep ' "$logs"/test_bad_arguments_*.log
echo "$verdicts"
echo "== $((SECONDS - start)) s"
! grep -q '^FAILED' <<<"$verdicts"
