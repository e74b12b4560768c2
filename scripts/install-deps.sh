#!/usr/bin/env bash
# Installs the Debian packages the toolbox needs, when any is missing. Uses
# sudo when not run as root.
#   scripts/install-deps.sh            everything to build, test and run the demo
#   scripts/install-deps.sh --demo     only what the demo needs: the plug-ins'
#                                      build and the Octave packages it calls
#   scripts/install-deps.sh --quality  the demo's packages and the Python peers
#                                      of the quality benchmark (bench/quality)
#   scripts/install-deps.sh --bench    everything, and what bench/run compares
#                                      with: numpy for the system's python3, and
#                                      node with npm (left alone when the
#                                      commands already exist, from whatever
#                                      package)
set -euo pipefail

# Building the plug-ins and running the high-level functions and the demo.
demo_packages=(
  g++ cmake make
  octave liboctave-dev libboost-dev
  octave-image gnuplot-nox
  # Printing a plot to PNG: the font Octave draws text with, and Ghostscript,
  # which Octave's print converts through. A minimal system has neither.
  fonts-freefont-otf ghostscript
)
# The tests, the benchmarks and fuzzing (clang with its libFuzzer and
# sanitizer runtimes) on top.
test_packages=(
  pkg-config libgtest-dev libbenchmark-dev
  octave-statistics
  clang libclang-rt-14-dev
  # The layout check of the C++ sources (.clang-format).
  clang-format
  # The Python package: built by pip without build isolation from Debian's
  # meson-python and pybind11, tested with pytest; venv for the README's
  # virtual environment.
  python3-dev python3-pip python3-venv python3-mesonpy pybind11-dev
  python3-numpy python3-scipy python3-tqdm python3-pytest
  # The package's lint (CTest python_lint).
  python3-flake8
  # The package's high level: scikit-image's SLIC and filters,
  # scikit-learn's k-means, matplotlib for the Python demo's pictures, and
  # dask.distributed for segment_many.
  python3-skimage python3-sklearn python3-matplotlib python3-distributed
  # setpriv, with which a test runs Octave as a second user (an essential
  # package: listed for what the tests use).
  util-linux
  # Batches of photos: parcellfun for the tasks on this machine, and a
  # one-node Slurm (its daemons and munge) for a real job array.
  octave-parallel slurm-wlm munge
)
# The peers bench/quality compares with, on Debian's own Python.
quality_packages=(
  python3-numpy python3-scipy python3-sklearn python3-skimage
)

case "${1:-}" in
  "") packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  --demo) packages=("${demo_packages[@]}") ;;
  --quality) packages=("${demo_packages[@]}" "${quality_packages[@]}") ;;
  --bench)
    packages=("${demo_packages[@]}" "${test_packages[@]}" python3-numpy)
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [--demo | --quality | --bench]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "error: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
  echo "Install them with your package manager, then run this command again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
