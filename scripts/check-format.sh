#!/usr/bin/env bash
# Whether the C++ sources are as clang-format (.clang-format at the root)
# lays them out; names the files that are not and exits 1.
#   scripts/check-format.sh [ROOT]
# Apply the layout with:  git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ "${#unformatted[@]}" -gt 0 ]; then
  printf 'not laid out by clang-format: %s\n' "${unformatted[@]}"
  echo "check-format: ${#unformatted[@]} of ${#files[@]} files differ"
  exit 1
fi
echo "check-format: ${#files[@]} files as clang-format lays them out"
