#!/usr/bin/env bash
# Fuzzes every target at once for a bounded time and prints, per target, the
# executions, the coverage reached and the crashes found.
#   tests/fuzz/campaign.sh [-t SECONDS] [-b FUZZ_BUILD_DIR] [-o WORK_DIR] [-s]
#   -t  time per target (default 600)      -b  build folder (default build-fuzz)
#   -o  where the grown corpora, crash inputs and logs go (default
#       FUZZ_BUILD_DIR/campaign)
#   -s  short mode for CI: stop each target at its first crash, and fail
#       when any target crashed
# Crash inputs land in WORK_DIR/crashes/<target>/; a mended one belongs in
# tests/fuzz/regressions/<target>/, which replay.sh runs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$here/fuzz_common.sh"

seconds=600
build="$root/build-fuzz"
work=""
short=0
while getopts "t:b:o:s" option; do
  case "$option" in
    t) seconds="$OPTARG" ;;
    b) build="$OPTARG" ;;
    o) work="$OPTARG" ;;
    s) short=1 ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
build="$(cd "$build" && pwd)"
work="${work:-$build/campaign}"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
# The targets run with a private /tmp, in which a folder under /tmp is not
# the one given here.
case "$work" in /tmp|/tmp/*) export ZEL_FUZZ_SHARED_TMP=1 ;; esac

# Per-call bounds: a decoded call is small, so a second is a hang and
# 2 GB a runaway allocation.
common=(-max_len=1024 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

run_target() {
  local target="$1"
  local grown="$work/corpus/$target" crashes="$work/crashes/$target/"
  mkdir -p "$grown" "$crashes"
  local seeds=("$here/corpus/$target")
  [ -d "$here/regressions/$target" ] && seeds+=("$here/regressions/$target")
  local mode=()
  if [ "$short" -eq 0 ]; then
    # Keep going after a finding, one job at a time, each finding saved.
    mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  zel_fuzz_private_tmp "$build/tests/fuzz/fuzz_$target" "${common[@]}" "${mode[@]}" \
    -max_total_time="$seconds" -artifact_prefix="$crashes" \
    "$grown" "${seeds[@]}" >"$work/$target.log" 2>&1
}

pids=()
for target in "${ZEL_FUZZ_TARGETS[@]}"; do
  run_target "$target" &
  pids+=($!)
done
failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${ZEL_FUZZ_TARGETS[$i]}")
done

printf '%-26s %12s %8s %8s %8s\n' target executions cov features crashes
for target in "${ZEL_FUZZ_TARGETS[@]}"; do
  log="$work/$target.log"
  # The last stats line: "#N ... cov: C ft: F ..." (fork mode: "#N: cov: ...").
  stats="$(grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$log" | tail -n 1 || true)"
  executions="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)"
  [ -n "$executions" ] || executions="$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$stats")"
  cov="$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$stats")"
  ft="$(sed -nE 's/.*ft: ([0-9]+).*/\1/p' <<<"$stats")"
  crashes="$(find "$work/crashes/$target" -type f | wc -l)"
  printf '%-26s %12s %8s %8s %8s\n' "$target" "${executions:-?}" "${cov:-?}" \
    "${ft:-?}" "$crashes"
done

if [ "$short" -eq 1 ] && [ ${#failed[@]} -gt 0 ]; then
  for target in "${failed[@]}"; do
    echo "fuzzing $target found a fault (log: $work/$target.log):"
    grep -E 'ERROR|SUMMARY|zel_fuzz:|runtime error|Test unit written' \
      "$work/$target.log" | head -n 20
  done
  exit 1
fi
