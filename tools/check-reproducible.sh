#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the Debian packages are reproducible: two clones of the
# checked-out commit, in folders of different names and depths, are built
# with tools/build-deb.sh, one with SOURCE_DATE_EPOCH exported as the
# commit's time, the other without it and with another umask, time zone and
# locale, and their packages must be the same bytes. Uncommitted changes are
# not part of the check.
#   tools/check-reproducible.sh [-jN]
set -euo pipefail
for arg; do
  case $arg in
    -j[0-9]*) ;;
    -h | --help) sed -n '3,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "check-reproducible.sh: unknown argument $arg (try --help)" >&2; exit 64 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
epoch=$(git -C "$root" log -1 --format=%ct)
one=$work/one/vgademos
other=$work/a/somewhat/deeper/other-name
git clone -q --no-local "$root" "$one"
(umask 077 && git clone -q --no-local "$root" "$other")
for dir in "$one" "$other"; do git -C "$dir" checkout -q --detach "$commit"; done
echo "== building $commit in $one (SOURCE_DATE_EPOCH=$epoch)"
SOURCE_DATE_EPOCH=$epoch "$one/tools/build-deb.sh" "$@" >"$work/one.log" 2>&1 ||
  { cat "$work/one.log"; exit 1; }
echo "== building $commit in $other (SOURCE_DATE_EPOCH unset, umask 077, TZ and locale other)"
(umask 077 && env -u SOURCE_DATE_EPOCH TZ=Pacific/Kiritimati LANG=C.UTF-8 \
  "$other/tools/build-deb.sh" "$@") >"$work/other.log" 2>&1 || { cat "$work/other.log"; exit 1; }

status=0
for deb in "$one"/build-deb/*.deb; do
  name=${deb##*/}
  if [[ ! -f $other/build-deb/$name ]]; then
    echo "FAIL: $name was built only once"
    status=1
  elif cmp -s "$deb" "$other/build-deb/$name"; then
    echo "same: $name ($(sha256sum <"$deb" | cut -c1-16))"
  else
    echo "FAIL: $name differs between the two builds; the files that differ:"
    for dir in "$one" "$other"; do
      mkdir -p "$work/x/${dir##*/}"
      dpkg-deb -R "$dir/build-deb/$name" "$work/x/${dir##*/}/$name"
    done
    diff -rq "$work/x/${one##*/}/$name" "$work/x/${other##*/}/$name" || true
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$other/build-deb/$name") || true
    status=1
  fi
done
exit $status
