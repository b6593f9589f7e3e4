#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the demos once, then runs the three one after the other through the
# launcher the build writes (the installed vgademos), from the source's data
# folder. The build's output is shown only when it fails. Options given here
# are passed to every demo (for example --display=terminal or --scale=3).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=$root/build
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# A configured build folder configures itself again when it needs to.
if ! { [[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build"; } >"$log" 2>&1 ||
  ! cmake --build "$build" -j"$(nproc)" --target demos >>"$log" 2>&1; then
  cat "$log" >&2
  echo "run-demos.sh: the build failed" >&2
  exit 1
fi
rm -f "$log"
VGADEMOS_PROGRAMS=$build VGADEMOS_DATA=$root/data exec "$build/vgademos" "$@"
