#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the README's pictures into docs/pictures/, headless and exactly
# the same every time: a 4:3 screenshot of each demo at a telling moment
# (taken with the screenshot key, scripted), and a short animated clip of
# each, cut from a lossless recording of the run. This script is the only
# way these files are made; run it again after any change to the demos.
#
#   tools/render-docs.sh [BUILD_DIR]     (default: build, built if needed)
#
# Needs ffmpeg (for the clips).
set -euo pipefail
case ${1-} in
  -h | --help) sed -n '3,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
if (($# > 1)) || [[ $# == 1 && ! -d $1 ]]; then
  echo "render-docs.sh: the one argument is a build folder (try --help)" >&2
  exit 64
fi
build=$(cd "${1:-$root/build}" && pwd)
out=$root/docs/pictures
cmake --build "$build" -j"$(nproc)" --target demos >/dev/null
hz=$(cat "$build/retrace_hz.txt")  # retrace ticks a second
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/run"
cp "$root"/data/POINTS1.DAT "$root"/data/points2.dat "$work/run/"

# shot PROGRAM NAME KEYS: the 4:3 screenshot (1600x1200) that the
# screenshot key (ctrl-f5) in KEYS takes.
shot() {
  local program=$1 name=$2 keys=$3
  rm -rf "$work/cap"
  (cd "$work/run" && "$build/$program/$program" --display=none --seed=1 --capture-dir="$work/cap" \
    --keys="$keys" >/dev/null 2>&1)
  cp "$work"/cap/"$program"-*-001-4x3.png "$out/$name.png"
}

# clip PROGRAM NAME FROM TICKS KEYS: an animated WebP of TICKS ticks from
# FROM, 320x240 at every second tick (35.04 pictures a second). WebP rather
# than GIF: the plasma's palette turns every frame, and as a GIF its three
# seconds take megabytes.
clip() {
  local program=$1 name=$2 from=$3 ticks=$4 keys=$5
  (cd "$work/run" && "$build/$program/$program" --display=none --seed=1 --keys="$keys" \
    --record="$work/$name.mkv" >/dev/null 2>&1)
  ffmpeg -v error -y -i "$work/$name.mkv" -an -fps_mode passthrough \
    -vf "select='between(n\,$from\,$((from + ticks - 1)))*not(mod(n-$from\,2))',setpts=N/($hz/2)/TB,scale=320:240:flags=area" \
    -r "$hz/2" -c:v libwebp_anim -lossless 0 -q:v 60 -compression_level 4 -loop 0 \
    "$out/$name.webp"
}

# Each demo's pictures, from its folder (NAME/pictures.txt, where it has
# one), in the order of the build's list of programs.
while IFS= read -r program; do
  [[ -f $root/$program/pictures.txt ]] || continue
  while read -r kind a b c _; do
    case $kind in
      shot) shot "$program" "$a" "$b" ;;
      clip) clip "$program" "$program" "$a" "$b" "$c" ;;
      '' | '#'*) ;;
      *) echo "render-docs.sh: $program/pictures.txt: unknown line \"$kind\"" >&2; exit 1 ;;
    esac
  done <"$root/$program/pictures.txt"
done <"$build/programs.txt"
ls -l "$out"
