#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source package and its binary packages from this
# checkout, afresh, in build-deb/ (with dpkg-buildpackage and debian/):
#   vgademos_VERSION.orig.tar.xz, .debian.tar.xz, .dsc   the source package
#   vgademos_VERSION_ARCH.deb                the programs and their data
#   vgademos-recorder_VERSION_ARCH.deb       the recorder plugin (video)
#   vgademos-dbgsym, vgademos-recorder-dbgsym  their debug symbols
#   vgademos_VERSION_ARCH.changes            the upload, for lintian
#   tools/build-deb.sh [-jN]          (default: as many jobs as processors)
# The source is the checked-out commit with the changes made to the files
# git tracks (git stash create), as git archive gives it; new files are not
# part of it until they are added. The packages are reproducible: a build of
# one commit gives the same bytes in any folder. Their date is
# SOURCE_DATE_EPOCH when it is set, else the Debian changelog's.
set -euo pipefail
jobs=$(nproc)
for arg; do
  case $arg in
    -j[0-9]*) jobs=${arg#-j} ;;
    -h | --help) sed -n '3,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "build-deb.sh: unknown argument $arg (try --help)" >&2; exit 64 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$root"
if [[ $(git rev-parse --show-toplevel 2>/dev/null) != "$root" ]]; then
  echo "build-deb.sh: $root is not a git checkout; in an unpacked source, run" \
    "dpkg-buildpackage -us -uc -b there" >&2
  exit 64
fi
build=$root/build-deb
package=$(dpkg-parsechangelog -SSource)
version=$(dpkg-parsechangelog -SVersion)
upstream=${version%-*}
# Files made here are the same whoever builds.
umask 022
export LC_ALL=C TZ=UTC

rm -rf "$build"
mkdir -p "$build"
# The orig tarball: the tree as git archive gives it (a file's time is the
# commit's; debian/ is left out by .gitattributes), compressed on one
# thread. Then debian/ from the same tree beside it.
tree=$(git stash create)
tree=${tree:-HEAD}
git archive --format=tar --prefix="$package-$upstream/" "$tree" |
  xz -6 -T1 >"$build/${package}_$upstream.orig.tar.xz"
tar -xf "$build/${package}_$upstream.orig.tar.xz" -C "$build"
export GIT_INDEX_FILE=$build/index
git read-tree "$tree"
git ls-files -z debian | xargs -0 git checkout-index --prefix="$build/$package-$upstream/" --
unset GIT_INDEX_FILE
rm "$build/index"
(cd "$build/$package-$upstream" &&
  DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc \
    >"$build/build.log" 2>&1) || { tail -40 "$build/build.log"; echo "build-deb.sh: the build failed (build-deb/build.log)" >&2; exit 1; }
ls "$build"/*.deb "$build"/*.dsc "$build"/*.changes
