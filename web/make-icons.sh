#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the web app's icons (web/icon-*.png) from the launcher's 256-pixel
# icon, which tools/make-icons.sh renders in a native build
# (build/dist/icons/256x256/apps/vgademos.png): at 192 pixels, at 512 with
# each pixel doubled, and maskable ones, the icon within the middle 80% (the
# safe zone a mask may keep) on black.
#   web/make-icons.sh LAUNCHER_ICON_256 [OUT_DIR (default: web/)]
set -euo pipefail
(($# >= 1 && $# <= 2)) || { echo "usage: $0 LAUNCHER_ICON_256 [OUT_DIR]" >&2; exit 64; }
icon=$1
out=${2:-$(dirname "$0")}
command -v convert >/dev/null || { echo "$0: ImageMagick's convert is needed" >&2; exit 1; }
convert "$icon" -resize 192x192 -strip "$out/icon-192.png"
convert "$icon" -filter point -resize 512x512 -strip "$out/icon-512.png"
convert "$icon" -resize 154x154 -background black -gravity center -extent 192x192 -alpha remove \
  -strip "$out/icon-maskable-192.png"
convert "$icon" -filter point -resize 410x410 -background black -gravity center -extent 512x512 \
  -alpha remove -strip "$out/icon-maskable-512.png"
