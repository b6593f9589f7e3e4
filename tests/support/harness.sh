# SPDX-License-Identifier: MIT
# The shell tests' and benchmarks' common steps, sourced once `work` (the
# scratch folder) is set. A script that starts processes defines stop_all,
# which the exit runs first; one whose failures show more than the err*
# files in work defines show_failure. A failure keeps work for a look.

note() { echo "-- $*"; }
# The time now in seconds, and the seconds since a time taken with it.
now() { date +%s.%N; }
since() { awk -v n="$(now)" -v s="$1" 'BEGIN { printf "%.3f", n - s }'; }

cleanup() {
  if declare -F stop_all >/dev/null; then stop_all; fi
  if [ "${keep:-0}" = 1 ]; then echo "files kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if declare -F show_failure >/dev/null; then
    show_failure
  else
    for f in "$work"/err*; do [ -s "$f" ] && { echo "--- $f"; head -20 "$f"; }; done
  fi
  keep=1
  exit 1
}
