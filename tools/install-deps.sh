#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages this project builds, tests and runs with,
# skipping those already installed.
#   tools/install-deps.sh          the programs, their tests and the package
#   tools/install-deps.sh --web    also the web page: Emscripten, Chromium and
#                                  the browser test's driver from npm
#   tools/install-deps.sh --fuzz   also clang's libFuzzer for the fuzz targets
#   tools/install-deps.sh --all    all of it (what CI runs)
#   tools/install-deps.sh --no-recorder   without FFmpeg, for a build
#                                  configured with -DDEMOS_RECORDER=OFF
set -euo pipefail

web=false fuzz=false recorder=true
for arg in "$@"; do
  case $arg in
    --web) web=true ;;
    --fuzz) fuzz=true ;;
    --all) web=true fuzz=true ;;
    --no-recorder) recorder=false ;;
    -h | --help) sed -n '3,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown option $arg (try --help)" >&2; exit 64 ;;
  esac
done

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libasound2-dev libx11-dev libpng-dev libchafa-dev libsndfile1-dev zlib1g-dev
  console-setup-linux  # only to convert the text font anew (target text_font)
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool tmux sox valgrind
  help2man imagemagick man-db desktop-file-utils dpkg-dev debhelper clang-format
  librsvg2-bin lintian appstream bash-completion
)
$recorder && packages+=(libavformat-dev libavcodec-dev libavutil-dev ffmpeg)
$web && packages+=(emscripten node-acorn nodejs chromium)
$fuzz && packages+=(clang libfuzzer-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm: Debian's package, unless the installed Node.js brings its own.
if $web && ! command -v npm >/dev/null; then missing+=(npm); fi
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if ((EUID != 0)); then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser test's driver for Chromium, from npm at the locked version, into
# the test's own folder (no install scripts: it downloads no browser).
if $web; then
  web_tests=$(cd "$(dirname "$0")/../tests/web" && pwd)
  if [[ ! -f $web_tests/node_modules/.package-lock.json ||
        $web_tests/package-lock.json -nt $web_tests/node_modules/.package-lock.json ]]; then
    (cd "$web_tests" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
fi
