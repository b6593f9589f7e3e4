#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a built Debian package: lintian, pedantic, finds nothing (on it and
# the -dbgsym package beside it) but the tag every first upload gets; its
# fields; every library it depends on is installed here; its AppStream
# metadata is valid; and what it installs runs: it is unpacked into a
# temporary root (the machine's own /usr is left alone), each program runs
# headless from the installed data folder, and the root is removed.
#   check-package.sh PACKAGE.deb
set -euo pipefail
case ${1-} in
  -h | --help) sed -n '3,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
if (($# != 1)) || [[ ! -f $1 ]]; then
  echo "check-package.sh: give one package file, such as build-deb/vgademos_1.0-1_amd64.deb (try --help)" >&2
  exit 64
fi
deb=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# lintian's tags, of every level. initial-upload-closes-no-bugs: a package's
# first upload to Debian closes its ITP bug, and there is none.
allowed_tags='initial-upload-closes-no-bugs'
debs=("$deb")
dbgsym=$(dirname "$deb")/$(basename "$deb" | sed 's/^\([^_]*\)_/\1-dbgsym_/')
[[ -f $dbgsym ]] && debs+=("$dbgsym")
lintian=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
  --fail-on none "${debs[@]}" 2>&1) || { echo "$lintian"; echo "lintian failed"; exit 1; }
tags=$(grep -E '^[EWIPX]: ' <<<"$lintian" | grep -vE "^.: [^ ]+: ($allowed_tags) " || true)
[[ -z $tags ]] || { echo "$tags"; echo "lintian: tags beyond $allowed_tags"; exit 1; }
echo "lintian --pedantic: no tags but $allowed_tags (${debs[*]##*/})"

for field in Package Version Section Depends Description; do
  printf '%s: %s\n' "$field" "$(dpkg-deb -f "$deb" "$field" | head -1)"
done
[[ $(dpkg-deb -f "$deb" Section) == games ]] || { echo "the section is not games"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libsdl2* ]] || { echo "the dependencies lack SDL2: $depends"; exit 1; }
# Each dependency (name only) is installed, so the package would install.
for dependency in $(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|.*//' | tr -d ' '); do
  dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q "install ok installed" ||
    { echo "dependency $dependency is not installed"; exit 1; }
done

dpkg -x "$deb" "$root"
data=$root/usr/share/games/vgademos
games=$root/usr/games
cd "$data"
"$games/pointcloud" --display=none --keys=700:a --shot=650:"$root/pc.png" --shot=end:"$root/pc.txt"
"$games/plasmascroll" --display=none --seed=1 --keys=700:a --shot=150:"$root/pl.png" --shot=end:"$root/pl.txt"
"$games/glowblobs" --display=none --keys=600:a --shot=500:"$root/gb.png" --shot=end:"$root/gb.txt"
"$games/vgademos" --display=none --mute --keys=5:a >/dev/null
for program in "$games"/*; do "$program" --version | head -1; done
for shot in pc.png pc.txt pl.png pl.txt gb.png gb.txt; do
  [[ -s $root/$shot ]] || { echo "no shot $shot"; exit 1; }
done
for page in "$root"/usr/share/man/man6/*.6.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "$page: $warnings"; exit 1; }
done
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
echo "the package installs and runs"
