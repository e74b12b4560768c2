#!/usr/bin/env bash
# The Python package as it is handed to someone: its sdist and wheel made by
# scripts/python-dist.sh from the tracked files, each installed into a
# fresh virtual environment that sees Debian's packages (offline, without
# build isolation), then used from outside the checkout: import, a small
# segment call, the command topicseg.
#   tests/python/dist_install.sh SOURCE_DIR SCRATCH_DIR [PYTHON]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
scratch=$2
python=${3:-/usr/bin/python3}
jobs=2

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

fail() {
  echo "dist_install: $*" >&2
  exit 1
}

mapfile -t made < <(ZEL_PYTHON="$python" "$source_dir/scripts/python-dist.sh" -j "$jobs" \
  "$scratch/dist")
[ "${#made[@]}" -eq 2 ] || fail "python-dist.sh printed ${#made[@]} paths, not 2: ${made[*]}"
sdist=${made[0]}
wheel=${made[1]}
[[ $sdist == *.tar.gz && -f $sdist ]] || fail "no sdist: $sdist"
[[ $wheel == *.whl && -f $wheel ]] || fail "no wheel: $wheel"

# The sdist carries what the C++ build reads, and nothing of the checkout's
# untracked folders (build folders, the build's native file).
contents=$(tar -tzf "$sdist")
for file in PKG-INFO pyproject.toml meson.build plugins.mk sampler/zel_sampler.cpp \
  hosts/python/python_module.cpp python/topicseg/__init__.py data/coffee.png; do
  grep -qx "topicseg-[^/]*/$file" <<<"$contents" || fail "$file is not in the sdist"
done
if grep -E '^[^/]+/(build[^/]*|\.mesonpy[^/]*|\.git)(/|$)' <<<"$contents"; then
  fail "the sdist holds untracked build files (above)"
fi

# install KIND FILE: a fresh environment named KIND with the package from FILE.
install() {
  local venv="$scratch/venv-$1"
  "$python" -m venv --system-site-packages "$venv"
  env -u PYTHONPATH "$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index \
    --no-deps --no-cache-dir --config-settings=compile-args=-j"$jobs" "$2" ||
    fail "pip could not install $2"
}

# smoke KIND: the installed package used as its users would, from a folder
# outside the checkout.
smoke() {
  local venv="$scratch/venv-$1"
  mkdir -p "$scratch/run-$1"
  (cd "$scratch/run-$1" && env -u PYTHONPATH "$venv/bin/python" -c '
import sys
import numpy as np
import topicseg

assert topicseg.__file__.startswith(sys.prefix), topicseg.__file__
# Two flat halves, dark and bright: two topics split along the middle.
photo = np.zeros((48, 64, 3))
photo[:, 32:] = 1.0
labels = topicseg.segment(photo, 2, n_words=4, schedule=[10, 2, 2], seed=1)
assert labels.shape == (48, 64), labels.shape
left, right = np.unique(labels[:, :16]), np.unique(labels[:, -16:])
assert len(left) == 1 and len(right) == 1 and left[0] != right[0], labels
print("dist_install:", sys.argv[1], "segments with", topicseg.__file__)
' "$1") || fail "the package from the $1 does not work"
  local help
  help=$(cd "$scratch/run-$1" && env -u PYTHONPATH "$venv/bin/topicseg" --help) ||
    fail "topicseg --help failed with the $1's package"
  grep -q "^usage: topicseg" <<<"$help" || fail "topicseg --help of the $1's package: $help"
}

install sdist "$sdist"
smoke sdist
install wheel "$wheel"
smoke wheel
echo "dist_install: the sdist and the wheel install and work"
