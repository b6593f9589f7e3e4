#!/usr/bin/env bash
# Builds the demos if needed and runs them one after the other, from the
# data folder where pointcloud finds its point files. Options given here
# are passed to every demo (for example --display=terminal or --scale=3).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pointcloud plasmascroll glowblobs 2>/dev/null ||
  cmake --build "$root/build" -j"$(nproc)"
cd "$root/data"
for demo in pointcloud plasmascroll glowblobs; do
  binary="$root/build/$demo/$demo"
  [[ -x "$binary" ]] || continue
  "$binary" "$@" || { code=$?; echo "$demo ended with exit code $code"; [[ $code == 255 ]] && exit $code; }
done
