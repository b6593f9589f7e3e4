#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from this source tree, afresh, in build-deb/:
#   vgademos_VERSION_ARCH.deb         the programs and everything installed
#   vgademos-dbgsym_VERSION_ARCH.deb  their debug symbols, by build ID
#   tools/build-deb.sh [-jN]          (default: as many jobs as processors)
# Compiled with Debian's build flags (dpkg-buildflags, hardening=+all); the
# programs are stripped of symbols and of the .comment section. The packages
# are reproducible: a build of one commit gives the same bytes in any folder.
# Their date is SOURCE_DATE_EPOCH when it is set, else the last commit's
# time, else the Debian changelog's.
set -euo pipefail
jobs=$(nproc)
for arg; do
  case $arg in
    -j[0-9]*) jobs=${arg#-j} ;;
    -h | --help) sed -n '3,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "build-deb.sh: unknown argument $arg (try --help)" >&2; exit 64 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd -P)
# In the source tree, so that -ffile-prefix-map takes the build's paths out
# of the programs along with the source's.
cd "$root"
build=build-deb
control=data/debian/control changelog=data/debian/changelog

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  # The commit's time only from this project's own checkout, not from a
  # repository its source happens to lie in.
  if [[ $(git rev-parse --show-toplevel 2>/dev/null) == "$root" ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  else
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
  fi
fi
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] ||
  { echo "build-deb.sh: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH is not a number" >&2; exit 64; }
export SOURCE_DATE_EPOCH
# Files made here are the same whoever builds.
umask 022
export LC_ALL=C TZ=UTC

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

rm -rf "$build"
CXXFLAGS=$cxxflags LDFLAGS=$ldflags cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DDEMOS_TESTS=OFF -DDEMOS_BENCH=OFF
cmake --build "$build" -j"$jobs"

package=$(dpkg-parsechangelog -l "$changelog" -SSource)
version=$(dpkg-parsechangelog -l "$changelog" -SVersion)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
stage=$build/deb/$package dbgsym=$build/deb/$package-dbgsym
mkdir -p "$stage/DEBIAN" "$dbgsym/DEBIAN"
DESTDIR=$PWD/$stage cmake --install "$build" >/dev/null

# The debug information apart, by build ID, as Debian's debug packages hold
# it; then the programs stripped.
elfs=() build_ids=()
while IFS= read -r -d '' file; do
  [[ $(head -c4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] || continue
  id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
  [[ -n $id ]] || { echo "build-deb.sh: $file has no build ID" >&2; exit 1; }
  debug=$dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  mkdir -p "${debug%/*}"
  objcopy --only-keep-debug --compress-debug-sections "$file" "$debug"
  chmod 0644 "$debug"
  strip --remove-section=.comment --remove-section=.note "$file"
  objcopy --add-gnu-debuglink="$debug" "$file"
  elfs+=("$file") build_ids+=("$id")
done < <(find "$stage" -type f -print0 | sort -z)
((${#elfs[@]} > 0)) || { echo "build-deb.sh: no programs installed" >&2; exit 1; }
mkdir -p "$dbgsym/usr/share/doc"
ln -s "$package" "$dbgsym/usr/share/doc/$package-dbgsym"

# Modes and times as Debian wants them, whatever the umask and the clock.
for dir in "$stage" "$dbgsym"; do
  find "$dir" -type d -exec chmod 0755 {} +
  find "$dir" -type f -exec chmod go=u-w {} +
done

# The control files: the dependencies from the linked libraries, the rest
# from data/debian.
substvars=$PWD/$build/deb/substvars
mkdir -p "$build/deb/debian"
cp "$control" "$build/deb/debian/control"  # dpkg-shlibdeps reads it from there
(cd "$build/deb" && dpkg-shlibdeps -T"$substvars" "${elfs[@]/#/-e$root/}")
echo "misc:Depends=" >>"$substvars"
gencontrol() {
  dpkg-gencontrol -p"$package" -c"$control" -l"$changelog" -f"$build/deb/files" \
    -T"$substvars" "$@"
}
gencontrol -P"$stage"
gencontrol -P"$dbgsym" -DPackage="$package-dbgsym" -DSection=debug -DPriority=optional \
  -DDepends="$package (= $version)" -DAuto-Built-Package=debug-symbols \
  -DBuild-Ids="${build_ids[*]}" -DDescription="debug symbols for $package"
for dir in "$stage" "$dbgsym"; do
  (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
    xargs -0r md5sum) >"$dir/DEBIAN/md5sums"
  chmod 0644 "$dir"/DEBIAN/*
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done

debs=()
for dir in "$stage" "$dbgsym"; do
  deb=$build/$(basename "$dir")_${version}_$arch.deb
  # One compressor thread: the same bytes on any machine.
  dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$dir" "$deb" >/dev/null
  debs+=("$deb")
done
printf '%s\n' "${debs[@]}"
