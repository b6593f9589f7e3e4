#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every C++ file git tracks is formatted as .clang-format says,
# and lists those that are not; with --fix formats them in place.
#   tools/check-format.sh [--fix]
# Exit 0 when all are formatted (or --fix formatted them), 1 when some are
# not, 64 for a bad command line.
set -euo pipefail
fix=false
for arg; do
  case $arg in
    --fix) fix=true ;;
    -h | --help) sed -n '3,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "check-format.sh: unknown argument $arg (try --help)" >&2; exit 64 ;;
  esac
done
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null ||
  { echo "check-format.sh: clang-format is missing: run tools/install-deps.sh" >&2; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.cc' '*.hpp' ':!:*/node_modules/*')
if $fix; then
  ((${#files[@]} == 0)) || clang-format -i -- "${files[@]}"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  if ! clang-format -- "$file" | cmp -s - "$file"; then
    echo "not formatted: $file (tools/check-format.sh --fix, or clang-format -i $file)"
    status=1
  fi
done
((status == 0)) && echo "all ${#files[@]} C++ files are formatted as .clang-format says"
exit $status
