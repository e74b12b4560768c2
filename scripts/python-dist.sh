#!/usr/bin/env bash
# Makes the Python package's sdist and a wheel from the tracked files of this
# checkout, as they are in the work tree (nothing untracked, so no build
# folder leaks in; the tree itself is only read):
#   scripts/python-dist.sh [-j JOBS] [OUTDIR]     (default OUTDIR: build/python-dist)
# It prints the paths of the sdist and the wheel. The wheel leaves out the
# machine's own vector instructions (ZEL_PORTABLE=1), so that it runs on any
# x86-64 machine with the same Python; the sdist is built for the machine it
# is installed on. Both need only what scripts/install-deps.sh installs
# (meson-python, pybind11, NumPy from Debian): nothing is downloaded.
# Install either with pip's --no-build-isolation, e.g. in a virtual
# environment that sees Debian's packages.
# -j JOBS: compile jobs of the wheel's build (default: ninja's own).
# Environment: ZEL_PYTHON, the Python to build for (default /usr/bin/python3).
set -euo pipefail
usage() {
  sed -n '2,14s/^# \{0,1\}//p' "$0"
}

jobs=()
while getopts "j:h" option; do
  case "$option" in
    j) jobs=(--config-settings=compile-args=-j"$OPTARG") ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 1 ] || { usage >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
outdir=${1:-$root/build/python-dist}
python=${ZEL_PYTHON:-/usr/bin/python3}
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "error: $root is not a git checkout: the package is made from its tracked files" >&2
  exit 1
fi
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

stage=$(mktemp -d "${TMPDIR:-/tmp}/topicseg-python-dist.XXXXXX")
trap 'rm -rf "$stage"' EXIT
tree="$stage/topicseg"
mkdir "$tree"

# The tracked files that the work tree still has, with their changes.
(cd "$root" && git ls-files -z | while IFS= read -r -d '' file; do
  [ -e "$file" ] && printf '%s\0' "$file"
done | tar --null -T - -cf -) | tar -C "$tree" -xf -

# meson's dist (which makes the sdist) takes what a repository's last commit
# holds: the copy becomes a repository of one commit, whatever the
# checkout's own state and the user's git settings.
: >"$stage/gitconfig"
git_in_copy() {
  env -u GIT_DIR -u GIT_WORK_TREE -u GIT_INDEX_FILE GIT_CONFIG_GLOBAL="$stage/gitconfig" \
    GIT_CONFIG_NOSYSTEM=1 git -C "$tree" "$@"
}
git_in_copy init -q
git_in_copy add -f -A .
git_in_copy -c user.name=topicseg -c user.email=topicseg@localhost commit -q --no-verify \
  -m "topicseg as in $root"

# The build's own lines go to the standard error stream, so that the
# standard output is the two paths.
(cd "$tree" && "$python" -c '
import pathlib, sys
import mesonpy
pathlib.Path(sys.argv[2]).write_text(mesonpy.build_sdist(sys.argv[1]))' \
  "$outdir" "$stage/sdist-name") >&2
ZEL_PORTABLE=1 "$python" -m pip wheel --quiet --no-build-isolation --no-deps --no-index \
  --no-cache-dir "${jobs[@]}" --wheel-dir "$stage/wheel" "$tree" >&2

wheel_name=$(cd "$stage/wheel" && ls topicseg-*.whl)
mv -f "$stage/wheel/$wheel_name" "$outdir/$wheel_name"
echo "$outdir/$(cat "$stage/sdist-name")"
echo "$outdir/$wheel_name"
