#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Debian packages of a build (tools/build-deb.sh), given by
# their .changes file: lintian, pedantic, finds nothing on the source
# package and the binary ones but the tags allowed below; their fields;
# every library they depend on is installed here; the AppStream metadata is
# valid; and what they install runs: the packages are unpacked into a
# temporary root (the machine's own /usr is left alone), each program runs
# headless from the installed data folder, records video with
# vgademos-recorder and says what adds it without, and the root is removed.
#   check-package.sh build-deb/vgademos_VERSION_ARCH.changes
set -euo pipefail
case ${1-} in
  -h | --help) sed -n '3,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
if (($# != 1)) || [[ ! -f $1 || $1 != *.changes ]]; then
  echo "check-package.sh: give the packages' .changes file, such as" \
    "build-deb/vgademos_1.0-1_amd64.changes (try --help)" >&2
  exit 64
fi
changes=$(realpath "$1")
dir=$(dirname "$changes")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# The binary packages the upload lists, by name.
declare -A debs=()
while read -r file; do
  [[ $file == *.deb ]] || continue
  [[ -f $dir/$file ]] || { echo "$file, listed in ${changes##*/}, is missing"; exit 1; }
  debs[${file%%_*}]=$dir/$file
done < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* [^ ]* [^ ]* //p' "$changes")
for package in vgademos vgademos-recorder vgademos-dbgsym vgademos-recorder-dbgsym; do
  [[ -n ${debs[$package]-} ]] || { echo "the upload lacks the package $package"; exit 1; }
done
grep -q '\.dsc$' "$changes" || { echo "the upload lacks the source package"; exit 1; }
main=${debs[vgademos]} recorder=${debs[vgademos-recorder]}

# lintian's tags, of every level, that are allowed:
# initial-upload-closes-no-bugs: a package's first upload to Debian closes
#   its ITP bug, and there is none.
# debian-watch-does-not-check-openpgp-signature: the releases are not
#   signed, so there is no key to check them with.
# very-long-line-length-in-source-file in Markdown: a table row is a line.
allowed='^.: [^ ]+: initial-upload-closes-no-bugs |^.: vgademos source: debian-watch-does-not-check-openpgp-signature |^.: vgademos source: very-long-line-length-in-source-file .*\.md:[0-9]+\]$'
lintian=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
  --fail-on none "$changes" 2>&1) || { echo "$lintian"; echo "lintian failed"; exit 1; }
tags=$(grep -E '^[EWIPX]: ' <<<"$lintian" | grep -vE "$allowed" || true)
[[ -z $tags ]] || { echo "$tags"; echo "lintian: tags beyond those allowed"; exit 1; }
echo "lintian --pedantic: no tags but those allowed (${changes##*/}: the source and ${#debs[@]} binary packages)"

field() { dpkg-deb -f "$1" "$2" | head -1; }
for deb in "$main" "$recorder"; do
  for name in Package Version Section Depends Recommends Description; do
    value=$(field "$deb" "$name")
    [[ -z $value ]] || printf '%s: %s\n' "$name" "$value"
  done
  [[ $(field "$deb" Section) == games ]] || { echo "${deb##*/}: the section is not games"; exit 1; }
done
depends=$(field "$main" Depends)
[[ $depends == *libsdl2* ]] || { echo "vgademos's dependencies lack SDL2: $depends"; exit 1; }
[[ $depends != *libav* ]] || { echo "vgademos depends on FFmpeg itself: $depends"; exit 1; }
[[ $(field "$main" Recommends) == *vgademos-recorder* ]] ||
  { echo "vgademos does not recommend vgademos-recorder"; exit 1; }
recorder_depends=$(field "$recorder" Depends)
version=$(field "$main" Version)
[[ $recorder_depends == *"vgademos (= $version)"* && $recorder_depends == *libavcodec* ]] ||
  { echo "vgademos-recorder's dependencies: $recorder_depends"; exit 1; }
# Each dependency (name only) is installed, so the packages would install.
for dependency in $(tr ',' '\n' <<<"$depends, $recorder_depends" | sed 's/(.*)//; s/|.*//' |
  tr -d ' ' | grep -vx vgademos); do
  dpkg-query -W -f='${Status}' "$dependency" 2>/dev/null | grep -q "install ok installed" ||
    { echo "dependency $dependency is not installed"; exit 1; }
done

# The programs alone first: without the recorder, a video recording is
# refused in one line that names vgademos-recorder, and WAV is made.
dpkg -x "$main" "$root"
data=$root/usr/share/games/vgademos
games=$root/usr/games
cd "$data"
code=0
"$games/glowblobs" --display=none --stop=10 --record="$root/no.mp4" 2>"$root/err" || code=$?
[[ $code == 73 && $(wc -l <"$root/err") == 1 ]] && grep -q vgademos-recorder "$root/err" ||
  { cat "$root/err"; echo "--record without vgademos-recorder: exit code $code"; exit 1; }
"$games/glowblobs" --display=none --stop=100 --record="$root/gb.wav"
[[ -s $root/gb.wav ]] || { echo "no WAV recording without vgademos-recorder"; exit 1; }

# Then every demo the package has (the launcher aside), with the recorder.
dpkg -x "$recorder" "$root"
demos=0
for program in "$games"/*; do
  name=${program##*/}
  "$program" --version | head -1
  [[ $name == vgademos ]] && continue
  demos=$((demos + 1))
  "$program" --display=none --seed=1 --keys=700:a --shot=500:"$root/$name.png" \
    --shot=end:"$root/$name.txt" --record="$root/$name.mkv"
  for shot in "$name.png" "$name.txt" "$name.mkv"; do
    [[ -s $root/$shot ]] || { echo "no shot $shot"; exit 1; }
  done
done
((demos > 0)) || { echo "the package has no demos"; exit 1; }
"$games/vgademos" --display=none --mute --keys=5:a >/dev/null
for page in "$root"/usr/share/man/man6/*.6.gz; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "$page: $warnings"; exit 1; }
done
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
echo "the packages install and run"
