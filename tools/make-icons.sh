#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the desktop icons from the demos' own pictures: renders one headless
# shot of each demo, cuts a square out of it in the 4:3 shape of the screen,
# and writes it as hicolor PNGs with a transparent margin. The launcher's
# icon puts a strip of each demo's side by side.
# Where a shot shrunk to 24 pixels or less is a blur (glowblobs),
# DATA_DIR/icons/NAME-small.svg is drawn for those sizes instead; the
# launcher's at those sizes is a strip of each demo's small icon.
#   make-icons.sh OUT_DIR DATA_DIR DEMO...
# DEMO is NAME:PROGRAM:TICK:CROP:LEVEL[:OPTION...], which each demo's
# CMakeLists.txt gives (DEMOS_ICON): the shot at TICK (the animation ended
# by a key at the next tick, the options added), cut to its CROP ("trim":
# the picture's own extent with a margin, "middle": the middle square),
# and its LEVEL ("auto": stretched back to full brightness, as a cloud's
# single-pixel dots fade when they shrink; "as-is"). Writes
# OUT_DIR/NxN/apps/NAME.png. Needs ImageMagick's convert and rsvg-convert.
set -euo pipefail
(($# >= 3)) || { echo "usage: $0 OUT_DIR DATA_DIR NAME:PROGRAM:TICK:CROP:LEVEL[:OPTION...]..." >&2; exit 64; }
out=$1
data=$(cd "$2" && pwd)
shift 2
sizes=(16 22 24 32 48 64 128 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
declare -A level
for demo in "$@"; do
  IFS=: read -r name program tick crop lvl options <<<"$demo"
  [[ -n $name && -n $program && $tick =~ ^[0-9]+$ && $crop =~ ^(trim|middle)$ &&
     $lvl =~ ^(auto|as-is)$ ]] || { echo "$0: cannot read the demo $demo" >&2; exit 64; }
  program=$(realpath "$program")
  names+=("$name")
  level[$name]=$lvl
  read -r -a extra <<<"${options//:/ }"
  # Every demo from the data folder (pointcloud reads its point files there).
  (cd "$data" && "$program" --display=none "${extra[@]}" --keys=$((tick + 1)):a \
    --shot="$tick":"$work/$name.png" >/dev/null)
  # To 640x480 (the 4:3 screen, twice over, pixels kept sharp), then a
  # square of 480.
  convert "$work/$name.png" -filter point -resize '640x480!' "$work/$name-43.png"
  if [[ $crop == trim ]]; then
    convert "$work/$name-43.png" -trim +repage -background black -gravity center \
      -extent 340x340 -resize 480x480 "$work/$name-square.png"
  else
    convert "$work/$name-43.png" -gravity center -crop 480x480+0+0 +repage "$work/$name-square.png"
  fi
done
strips=()
strip=$((480 / ${#names[@]}))
for name in "${names[@]}"; do
  strips+=("$work/$name-square.png" -gravity center -crop "${strip}x480+0+0" +repage)
done
convert "${strips[@]}" +append "$work/vgademos-square.png"
level[vgademos]=as-is

for size in "${sizes[@]}"; do
  mkdir -p "$out/${size}x$size/apps"
  # A margin of a sixteenth each side, at least a pixel, as icon themes have.
  margin=$(((size + 15) / 16))
  inner=$((size - 2 * margin))
  for name in "${names[@]}" vgademos; do
    icon=$out/${size}x$size/apps/$name.png
    small=$data/icons/$name-small.svg
    # No time stamps, so that a build writes the same bytes.
    if [[ $name == vgademos ]] && ((size <= 24)) && [[ ! -f $small ]]; then
      # The launcher's small icon: the middle strip of each demo's own
      # small icon, side by side, so that it shows every demo there is.
      parts=() x=0 i=0
      for demo in "${names[@]}"; do
        i=$((i + 1))
        width=$((size / ${#names[@]}))
        ((i < ${#names[@]})) || width=$((size - x))
        parts+=("(" "$out/${size}x$size/apps/$demo.png" -gravity center -crop "${width}x$size+0+0"
          +repage ")")
        x=$((x + width))
      done
      convert "${parts[@]}" +append -strip -define png:exclude-chunks=date,time "PNG32:$icon"
      continue
    fi
    if ((size <= 24)) && [[ -f $small ]]; then
      rsvg-convert -w "$size" -h "$size" "$small" -o "$work/small.png"
      convert "$work/small.png" -strip -define png:exclude-chunks=date,time "PNG32:$icon"
      continue
    fi
    stretch=()
    [[ ${level[$name]} == auto ]] && stretch=(-auto-level)
    convert "$work/$name-square.png" -resize "${inner}x$inner" "${stretch[@]}" \
      -background none -gravity center -extent "${size}x$size" -strip \
      -define png:exclude-chunks=date,time "PNG32:$icon"
  done
done
