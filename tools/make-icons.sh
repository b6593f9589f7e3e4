#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the desktop icons from the demos' own pictures: renders one headless
# shot of each demo, cuts a square out of it in the 4:3 shape of the screen,
# and writes it as hicolor PNGs with a transparent margin. The fourth icon,
# for the launcher that runs all three, puts a strip of each side by side.
# Where a shot shrunk to 24 pixels or less is a blur (glowblobs, the
# launcher), DATA_DIR/icons/NAME-small.svg is drawn for those sizes instead.
#   make-icons.sh OUT_DIR DATA_DIR POINTCLOUD PLASMASCROLL GLOWBLOBS
# writes OUT_DIR/NxN/apps/NAME.png. Needs ImageMagick's convert and
# rsvg-convert.
set -euo pipefail
(($# == 5)) || { echo "usage: $0 OUT_DIR DATA_DIR POINTCLOUD PLASMASCROLL GLOWBLOBS" >&2; exit 64; }
out=$1
data=$(cd "$2" && pwd)
pointcloud=$(realpath "$3") plasmascroll=$(realpath "$4") glowblobs=$(realpath "$5")
sizes=(16 22 24 32 48 64 128 256)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The moments shown: the torus face on, the plasma with the scroller at full
# brightness, the blobs' trails at their fullest.
(cd "$data" && "$pointcloud" --display=none --keys=261:a --shot=260:"$work/pointcloud.png" >/dev/null)
"$plasmascroll" --display=none --seed=1 --keys=151:a --shot=150:"$work/plasmascroll.png" >/dev/null
"$glowblobs" --display=none --keys=501:a --shot=500:"$work/glowblobs.png" >/dev/null

# Every picture to 640x480 (the 4:3 screen, twice over, pixels kept sharp).
for demo in pointcloud plasmascroll glowblobs; do
  convert "$work/$demo.png" -filter point -resize '640x480!' "$work/$demo-43.png"
done
# A square of 480 from each: the cloud's own extent with a margin, the
# middle of the others.
convert "$work/pointcloud-43.png" -trim +repage -background black -gravity center \
  -extent 340x340 -resize 480x480 "$work/pointcloud-square.png"
for demo in plasmascroll glowblobs; do
  convert "$work/$demo-43.png" -gravity center -crop 480x480+0+0 +repage "$work/$demo-square.png"
done
convert "$work/pointcloud-square.png" -gravity center -crop 160x480+0+0 +repage \
  "$work/plasmascroll-square.png" -gravity center -crop 160x480+0+0 +repage \
  "$work/glowblobs-square.png" -gravity center -crop 160x480+0+0 +repage \
  +append "$work/vgademos-square.png"

for size in "${sizes[@]}"; do
  mkdir -p "$out/${size}x$size/apps"
  # A margin of a sixteenth each side, at least a pixel, as icon themes have.
  margin=$(((size + 15) / 16))
  inner=$((size - 2 * margin))
  for name in pointcloud plasmascroll glowblobs vgademos; do
    icon=$out/${size}x$size/apps/$name.png
    small=$data/icons/$name-small.svg
    # No time stamps, so that a build writes the same bytes.
    if ((size <= 24)) && [[ -f $small ]]; then
      rsvg-convert -w "$size" -h "$size" "$small" -o "$work/small.png"
      convert "$work/small.png" -strip -define png:exclude-chunks=date,time "PNG32:$icon"
      continue
    fi
    # The cloud's single-pixel dots fade as they shrink: stretched back to
    # full brightness.
    level=()
    [[ $name == pointcloud ]] && level=(-auto-level)
    convert "$work/$name-square.png" -resize "${inner}x$inner" "${level[@]}" \
      -background none -gravity center -extent "${size}x$size" -strip \
      -define png:exclude-chunks=date,time "PNG32:$icon"
  done
done
