#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of recording: CPU seconds per second of demo, for each program
# and kind of file, headless (as fast as the encoder allows) and in a window
# under a private Xvfb in real time (the whole process's CPU while the demo
# runs, with and without the recording, and the difference: the recording's
# own cost), then on two cores only (taskset -c 0,1) to show that no frame
# goes missing there.
#
#   bench/record_bench.sh BUILD [SECONDS]     (default 10 s of demo per run)
set -euo pipefail
build=$(cd "$1" && pwd) seconds=${2:-10}
hz=$(cat "$build/retrace_hz.txt")  # retrace ticks a second
mapfile -t programs <"$build/programs.txt"  # the build's list of demos
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
xvfb=
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/harness.sh"
stop_all() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
cp "$root"/data/POINTS1.DAT "$root"/data/points2.dat "$work/"
ticks=$(awk -v s="$seconds" -v r="$hz" 'BEGIN { printf "%d", s * r }')
kinds=(none mkv mp4 webm gif)

# cpu ARGS...: user + system seconds, and wall seconds, of one run.
cpu() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  tail -1 "$work/time" | awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }'
}

echo "Headless, $seconds s of demo (--stop=$ticks): CPU seconds per second of demo (wall seconds, times faster than real time, file size)"
printf "%-13s" program; printf " %31s" "${kinds[@]}"; echo
for program in "${programs[@]}"; do
  printf "%-13s" "$program"
  for kind in "${kinds[@]}"; do
    record=()
    [ "$kind" = none ] || record=(--record="$work/a.$kind")
    read -r c w < <(cd "$work" && cpu "$build/$program/$program" --display=none --seed=1 \
      --stop="$ticks" "${record[@]}")
    size=0
    [ "$kind" = none ] || size=$(stat -c %s "$work/a.$kind")
    printf " %6.3f (%4.1f s, %3.0fx, %5.1f MB)" \
      "$(awk -v c="$c" -v s="$seconds" 'BEGIN { print c / s }')" "$w" \
      "$(awk -v w="$w" -v s="$seconds" 'BEGIN { print (w > 0 ? s / w : 0) }')" \
      "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')"
  done
  echo
done

command -v Xvfb >/dev/null || { echo "no Xvfb: real-time figures skipped"; exit 0; }
Xvfb -displayfd 9 -screen 0 1600x1200x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
# window KIND [PIN...]: the whole process's CPU in % of a core of a
# real-time run in a 1280x960 window, a "!" after it when frames went
# missing. The window holds the end screen; SIGTERM ends the run (and the
# recording) after the seconds.
window() {
  local kind=$1 record=()
  shift
  [ "$kind" = none ] || record=(--record="$work/a.$kind")
  read -r c w < <(cd "$work" && cpu "$@" timeout -s TERM "$seconds" "$build/$program/$program" \
    --display=window --scale=4 --mute --seed=1 "${record[@]}")
  awk -v c="$c" -v w="$w" 'BEGIN { printf "%.1f", 100 * c / w }'
  if grep -q "missing" "$work/err"; then printf "!"; fi
}

# A row of real-time runs: none, then each kind as "total (+ own cost)".
window_row() {
  local base cost
  base=$(window none "$@")
  printf " %8s%%" "$base"
  for kind in "${kinds[@]:1}"; do
    cost=$(window "$kind" "$@")
    printf " %6s%% (+%4.1f)" "$cost" "$(awk -v a="${cost%!}" -v b="${base%!}" 'BEGIN { print a - b }')"
  done
  echo
}

echo
echo "Real time, a 1280x960 window, $seconds s: CPU of the whole process per second (% of a core), and the recording's own (+)"
printf "%-13s" program; printf " %9s" none; printf " %16s" "${kinds[@]:1}"; echo
for program in "${programs[@]}"; do
  printf "%-13s" "$program"
  window_row
done
if command -v taskset >/dev/null; then
  echo
  echo "The same on two cores (taskset -c 0,1)"
  for program in "${programs[@]}"; do
    printf "%-13s" "$program"
    window_row taskset -c 0,1
  done
fi
echo "(! : the encoder fell behind and frames are missing)"
