#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the Debian packages are reproducible, and that
# tools/build-deb.sh builds the same ones as dpkg-buildpackage: two clones
# of the checked-out commit, in folders of different names and depths; one
# built with tools/build-deb.sh and SOURCE_DATE_EPOCH exported (as the
# Debian changelog's time), the other with a plain dpkg-buildpackage -us -uc
# -b in the checkout, without SOURCE_DATE_EPOCH and with another umask, time
# zone and locale. Every binary package must be the same bytes. Uncommitted
# changes are not part of the check.
#   tools/check-reproducible.sh [-jN]
set -euo pipefail
jobs=$(nproc)
for arg; do
  case $arg in
    -j[0-9]*) jobs=${arg#-j} ;;
    -h | --help) sed -n '3,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "check-reproducible.sh: unknown argument $arg (try --help)" >&2; exit 64 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
epoch=$(dpkg-parsechangelog -l "$root/debian/changelog" -STimestamp)
one=$work/one/vgademos
other=$work/a/somewhat/deeper/other-name
git clone -q --no-local "$root" "$one"
(umask 077 && git clone -q --no-local "$root" "$other")
for dir in "$one" "$other"; do git -C "$dir" checkout -q --detach "$commit"; done
echo "== tools/build-deb.sh: $commit in $one (SOURCE_DATE_EPOCH=$epoch)"
SOURCE_DATE_EPOCH=$epoch "$one/tools/build-deb.sh" -j"$jobs" >"$work/one.log" 2>&1 ||
  { cat "$work/one.log"; exit 1; }
echo "== dpkg-buildpackage -us -uc -b: $commit in $other (SOURCE_DATE_EPOCH unset, umask 077, TZ and locale other)"
(cd "$other" && umask 077 && env -u SOURCE_DATE_EPOCH TZ=Pacific/Kiritimati LANG=C.UTF-8 \
  DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$work/other.log" 2>&1 ||
  { tail -40 "$work/other.log"; exit 1; }
others=${other%/*}

status=0
built=0
for deb in "$one"/build-deb/*.deb; do
  name=${deb##*/}
  built=$((built + 1))
  if [[ ! -f $others/$name ]]; then
    echo "FAIL: $name was built only by tools/build-deb.sh"
    status=1
  elif cmp -s "$deb" "$others/$name"; then
    echo "same: $name ($(sha256sum <"$deb" | cut -c1-16))"
  else
    echo "FAIL: $name differs between the two builds; the files that differ:"
    for dir in "$one/build-deb" "$others"; do
      mkdir -p "$work/x/${dir//\//_}"
      dpkg-deb -R "$dir/$name" "$work/x/${dir//\//_}/$name"
    done
    diff -rq "$work/x/${one//\//_}_build-deb/$name" "$work/x/${others//\//_}/$name" || true
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$others/$name") || true
    status=1
  fi
done
for deb in "$others"/*.deb; do
  [[ -f $one/build-deb/${deb##*/} ]] || { echo "FAIL: ${deb##*/} was built only by dpkg-buildpackage"; status=1; }
done
((built > 0)) || { echo "FAIL: no packages built"; status=1; }
exit $status
