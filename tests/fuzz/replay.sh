#!/usr/bin/env bash
# Replays every seed corpus and every crash regression through its fuzz
# target, once each: any crash, sanitizer report or abort fails.
#   tests/fuzz/replay.sh [FUZZ_BUILD_DIR]     (default build-fuzz)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build-fuzz}" && pwd)"
source "$here/fuzz_common.sh"

status=0
for target in "${ZEL_FUZZ_TARGETS[@]}"; do
  dirs=()
  for dir in "$here/corpus/$target" "$here/regressions/$target"; do
    if [ -d "$dir" ] && [ -n "$(ls -A "$dir")" ]; then dirs+=("$dir"); fi
  done
  [ ${#dirs[@]} -eq 0 ] && continue
  log="$build/replay_$target.log"
  if zel_fuzz_private_tmp "$build/tests/fuzz/fuzz_$target" -runs=0 \
       -artifact_prefix="$build/replay_$target-" "${dirs[@]}" >"$log" 2>&1; then
    echo "fuzz replay $target: $(find "${dirs[@]}" -type f | wc -l) inputs, clean"
  else
    echo "fuzz replay $target: FAILED (log: $log)"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
