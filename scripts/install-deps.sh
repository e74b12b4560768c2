#!/usr/bin/env bash
# Installs the Debian packages the toolbox needs to build, test and run its
# demo, when any is missing. Uses sudo when not run as root.
#   --bench  also what bench/run compares with: numpy for the system's
#            python3, and node with npm (left alone when the commands
#            already exist, from whatever package)
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  octave liboctave-dev libboost-dev
  libgtest-dev libbenchmark-dev
  octave-image octave-statistics octave-vlfeat gnuplot-nox
  # Printing a plot to PNG: the font Octave draws text with, and Ghostscript,
  # which Octave's print converts through. A minimal system has neither.
  fonts-freefont-otf ghostscript
  # Fuzzing: clang with its libFuzzer and sanitizer runtimes.
  clang libclang-rt-14-dev
)

if [ "${1:-}" = "--bench" ]; then
  packages+=(python3-numpy)
  command -v node >/dev/null 2>&1 || packages+=(nodejs)
  command -v npm >/dev/null 2>&1 || packages+=(npm)
fi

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
