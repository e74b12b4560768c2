#!/usr/bin/env bash
# Builds the package tarball from the source tree, installs it into a scratch
# package prefix, runs its tests with pkg test, calls a plug-in, and
# uninstalls it. The machine's own Octave packages stay as they are: the
# prefix, the package list and the home folder all live in SCRATCH.
#   run_package_test.sh SOURCE_DIR SCRATCH
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/home"
tarball=$("$source_dir/scripts/make-dist.sh" "$scratch/dist" | tail -n 1)
echo "Package: $tarball"

cd "$scratch"
# pkg install runs make in the package's src/: its six plug-ins build at once.
MAKEFLAGS="-j$(( $(nproc) / 2 + 1 ))" \
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" \
  octave-cli --no-history --no-init-file --no-window-system --quiet \
  "$here/package_test.m" "$tarball" "$scratch"
