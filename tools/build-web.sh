#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page into build-web/site/ with Debian's Emscripten (the
# "web" CMake preset). Serve it with tools/serve-web.sh.
# Usage: tools/build-web.sh [-j N | -jN | --parallel N] [CMAKE_OPTION...]
#   -j N       build with N jobs (default: the preset's 8)
#   other arguments go to the configure step (-DNAME=VALUE, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=()
configure=()
while (($# > 0)); do
  case $1 in
    -j | --parallel)
      [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || { echo "build-web.sh: $1 needs a number of jobs" >&2; exit 64; }
      jobs=(-j "$2"); shift 2 ;;
    -j* | --parallel=*)
      n=${1#-j}; n=${n#--parallel=}
      [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "build-web.sh: $1: not a number of jobs" >&2; exit 64; }
      jobs=(-j "$n"); shift ;;
    -h | --help) sed -n '3,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) configure+=("$1"); shift ;;
  esac
done
if ! command -v emcc >/dev/null; then
  echo "build-web.sh: emcc not found (Debian package emscripten; tools/install-deps.sh --web installs it)" >&2
  exit 1
fi
# Debian's emcc finds its JavaScript parser (node-acorn) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset web "${configure[@]}" >/dev/null
cmake --build --preset web "${jobs[@]}"
echo "build-web.sh: the page is in build-web/site/"
