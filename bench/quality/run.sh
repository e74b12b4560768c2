#!/usr/bin/env bash
# Quality of topicseg_segment against the tools a user would pick instead,
# on synthetic texture mosaics with known regions:
#   bench/quality/run.sh [OUTDIR]        (default: build/quality)
# Installs what is missing (the demo's packages and Debian's scikit-learn,
# scikit-image, SciPy and NumPy), builds the plug-ins, builds the mosaics and
# segments them in Octave (mosaics.m: topicseg, spectral clustering with
# eigs), runs the Python peers and prints ACC and ARI per method and size,
# per photo and jointly (peers.py), the Python package's segment beside
# them when build/ builds it. Besides the mosaics of 2 to 5 classes in grey
# and colour, the "apart" sets: five grey textures of one grey level, each
# class in two separate cells, with where each class's pixels go. Ends with
#   quality: topicseg ACC a vs best peer ACC b (NAME)
# About two minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "${1:-$root/build/quality}")
cd "$root"
scripts/install-deps.sh --quality
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZEL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build --target plugins -j 4 >/dev/null
# The Python package's segment is scored beside topicseg_segment when build/
# builds it (a build configured with the tests, as ./test.sh makes it).
if cmake --build build --target python_package -j 4 >/dev/null 2>&1; then
  export PYTHONPATH="$root/build/python/site${PYTHONPATH:+:$PYTHONPATH}"
else
  echo "quality: build/ does not build the Python package; its row is left out" >&2
fi
# The textures ship with Debian's scikit-image: brick, grass and gravel, CC0
# (its other sample photos are no textures, or name no licence); mosaics.m
# synthesises two more.
textures=$(/usr/bin/python3 -c 'import os, skimage.data; print(os.path.dirname(skimage.data.__file__))')
rm -rf "$out"
mkdir -p "$out"
# The machine is shared: Octave's and the peers' numerical libraries get
# four threads.
export OMP_NUM_THREADS=4 OPENBLAS_NUM_THREADS=4
octave-cli --no-history --no-init-file --no-window-system --quiet \
  bench/quality/mosaics.m "$out" "$textures"
/usr/bin/python3 bench/quality/peers.py "$out"
