#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every demo headless over a spread of options, ticks and keys (its
# folder's golden.cases) and prints a digest of every shot, text screen,
# WAV, exit code and message.
# The digests are checked against outputs.sha256, so any change of what the
# programs produce shows up; after an intended change:
#   tests/golden/golden.sh BUILD_DIR > tests/golden/outputs.sha256
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/../../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# pointcloud names the configured install folder of its point files when they
# are missing; it stands as DATADIR here, so the digests hold for any prefix.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
datadir=$(cache_value DEMOS_INSTALL_DATADIR)
[[ $datadir == /* ]] || datadir=$(cache_value CMAKE_INSTALL_PREFIX)/$datadir

# case NAME PROGRAM ARGS...: runs in a copy of the data folder; shot and
# sound file names are relative to the case's own output folder.
case_() {
  local name=$1 program=$2
  shift 2
  local dir=$work/$name
  mkdir -p "$dir/out"
  [[ $name == *_nofile ]] || cp "$data"/POINTS1.DAT "$data"/points2.dat "$dir/"
  local code=0
  (cd "$dir" && "$build/$program/$program" --display=none "$@" >"out/stdout" 2>"out/stderr") || code=$?
  sed -i "s|$datadir|DATADIR|g" "$dir/out/stderr"
  echo "$name exit $code"
  (cd "$dir/out" && python3 "$here/digest.py" $(ls | sort) | sed "s/^/$name /")
}

# Each demo's cases, from its folder (NAME/golden.cases: "CASE ARGS..."
# a line), in the order of the build's list of programs.
while IFS= read -r program; do
  while read -r name args; do
    [[ -z $name || $name == '#'* ]] && continue
    read -ra words <<<"$args"
    case_ "$name" "$program" "${words[@]}" </dev/null
  done <"$here/../../$program/golden.cases"
done <"$build/programs.txt"
