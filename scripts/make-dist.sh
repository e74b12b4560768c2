#!/usr/bin/env bash
# Assembles the Octave package topicseg-<version>.tar.gz from the source tree
# (the tree itself is only read):
#   scripts/make-dist.sh [OUTDIR]        (default OUTDIR: build/dist)
# Then, in Octave: pkg install OUTDIR/topicseg-<version>.tar.gz
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
outdir=${1:-$root/build/dist}
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

name=$(sed -n 's/^Name: *//p' "$root/package/DESCRIPTION")
version=$(sed -n 's/^Version: *//p' "$root/package/DESCRIPTION")
# The date of the last commit, so the same tree gives the same DESCRIPTION.
date=$(git -C "$root" log -1 --format=%cs 2>/dev/null || date +%F)

stage=$(mktemp -d "${TMPDIR:-/tmp}/topicseg-dist.XXXXXX")
trap 'rm -rf "$stage"' EXIT
pkg="$stage/$name-$version"
mkdir -p "$pkg/inst" "$pkg/src"

# Top level: what pkg reads about the package.
sed "s/@DATE@/$date/" "$root/package/DESCRIPTION" >"$pkg/DESCRIPTION"
cp "$root/COPYING" "$root/package/INDEX" "$root/package/NEWS" \
  "$root/package/post_install.m" "$pkg/"

# inst/: everything that needs no build. The help texts go here too;
# post_install moves them beside their binaries. compile and topicseg_setup
# serve a source tree and are left out. The demo, its photos and the tests
# keep their places relative to one another, as in the source tree, so that
# what they find through each other's folders is found in the package too.
cp "$root/package/inst/PKG_ADD" "$root/package/inst/PKG_DEL" "$pkg/inst/"
for file in "$root"/toolbox/*.m "$root"/toolbox/plugin_help/*.m; do
  case "$(basename "$file")" in
    compile.m | topicseg_setup.m) ;;
    *) cp "$file" "$pkg/inst/" ;;
  esac
done
# The helpers of the topicseg_* functions, private to them as in toolbox/.
mkdir -p "$pkg/inst/private"
cp "$root"/toolbox/private/*.m "$pkg/inst/private/"
copy_files() { # FROM TO: a folder with its subfolders, without what test
  # runs leave behind and without the CTest runner of the Octave tests and
  # the script that runs them longer
  mkdir -p "$2"
  cp -R "$1/." "$2/"
  find "$2" \( -name octave-workspace -o -name fntests.log \
    -o -name run_octave_test.m -o -name bad_arguments_long.sh \) -delete
}
if [ -d "$root/toolbox/demo" ]; then
  copy_files "$root/toolbox/demo" "$pkg/inst/toolbox/demo"
fi
if [ -d "$root/data" ]; then
  copy_files "$root/data" "$pkg/inst/data"
fi

# inst/tests/: the Octave tests of the plug-ins and of the installed package,
# off the path but found by pkg test. Their CTest runner is left out, and so
# is the memory-growth stress test (tens of thousands of calls, minutes of
# pkg test), which watches the host process rather than the package.
copy_files "$root/tests/octave" "$pkg/inst/tests/octave"
rm -f "$pkg/inst/tests/octave/test_memory_growth.m"
mkdir -p "$pkg/inst/tests/package"
cp "$root/tests/package/test_installed_package.m" "$pkg/inst/tests/package/"

# src/: the C++ sources in their folders, the build description and the
# Makefile that builds the plug-ins. The standalone MX layer serves the C++
# tests and the Python package only, hosts/python the Python package.
for dir in base distributions sampler pipeline gateways tools hosts/octave; do
  (cd "$root" && find "$dir" -type f \( -name '*.cpp' -o -name '*.h' \) \
    ! -name 'standalone_*') | while read -r file; do
    mkdir -p "$pkg/src/$(dirname "$file")"
    cp "$root/$file" "$pkg/src/$file"
  done
done
cp "$root/package/src/Makefile" "$root/plugins.mk" "$pkg/src/"

# doc/: the user guide and its pictures, installed with the package.
if [ -d "$root/doc" ]; then
  cp -R "$root/doc" "$pkg/doc"
fi

tarball="$outdir/$name-$version.tar.gz"
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="$date" -cf - "$name-$version" | gzip -n >"$tarball"
echo "$tarball"
