#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the three demos headless over a spread of options, ticks and keys and
# prints a digest of every shot, text screen, WAV, exit code and message.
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

case_ pc_morph pointcloud --keys=700:a --shot=1:out/a.png --shot=100:out/b.png \
  --shot=650:out/c.png --shot=1300:out/d.png --shot=end:out/e.txt --shot=end:out/e.png \
  --audio-out=out/s.wav
case_ pc_long pointcloud --seed=3 --keys=2500:z,2600:q --shot=1900:out/a.png --shot=2400:out/b.png \
  --shot=end:out/e.txt
case_ pc_fkey pointcloud --keys=50:f1,60:x --shot=49:out/a.png --shot=end:out/e.txt
case_ pc_break pointcloud --keys=30:ctrl-break --shot=29:out/a.png --shot=end:out/e.txt
case_ pc_heap pointcloud --heap-limit=20000 --shot=end:out/e.txt
case_ pc_nofile pointcloud --shot=end:out/e.txt
case_ pl_short plasmascroll --seed=1 --keys=400:a --shot=1:out/a.png --shot=100:out/b.png \
  --shot=420:out/c.png --shot=end:out/e.txt --shot=end:out/e.png --audio-out=out/s.wav
case_ pl_long plasmascroll --seed=7 --keys=3000:b --shot=1200:out/a.png --shot=2000:out/b.png \
  --shot=3050:out/c.png --shot=end:out/e.txt
case_ pl_break plasmascroll --seed=2 --keys=20:ctrl-break,40:ctrl-c --shot=end:out/e.txt
case_ gb_short glowblobs --keys=600:a --shot=100:out/a.png --shot=700:out/b.png --shot=800:out/c.png \
  --shot=end:out/e.txt --shot=end:out/e.png --audio-out=out/s.wav
case_ gb_seed glowblobs --seed=5 --keys=1500:up --shot=1400:out/a.png --shot=end:out/e.txt
case_ gb_break glowblobs --keys=10:ctrl-break --shot=end:out/e.txt
