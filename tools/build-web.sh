#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page into build-web/site/ with Debian's Emscripten (the
# "web" CMake preset). Serve it with tools/serve-web.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v emcc >/dev/null; then
  echo "build-web.sh: emcc not found (Debian package emscripten; tools/install-deps.sh --web installs it)" >&2
  exit 1
fi
# Debian's emcc finds its JavaScript parser (node-acorn) through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --preset web "$@" >/dev/null
cmake --build --preset web
echo "build-web.sh: the page is in build-web/site/"
