#!/usr/bin/env bash
# The cost of recording: CPU seconds per second of demo, for each program
# and kind of file, headless (as fast as the encoder allows) and in a window
# under a private Xvfb in real time (the whole process's CPU while the demo
# runs, with and without the recording).
#
#   bench/record_bench.sh BUILD [SECONDS]     (default 10 s of demo per run)
set -euo pipefail
build=$(cd "$1" && pwd) seconds=${2:-10}
root="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
xvfb=
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/harness.sh"
stop_all() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
cp "$root"/data/POINTS1.DAT "$root"/data/points2.dat "$work/"
ticks=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 70.086 }')
kinds=(none mkv mp4 webm gif)

# cpu ARGS...: user + system seconds, and wall seconds, of one run.
cpu() {
  /usr/bin/time -f "%U %S %e" -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
  tail -1 "$work/time" | awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }'
}

echo "Headless, $seconds s of demo (--stop=$ticks): CPU seconds per second of demo (wall seconds)"
printf "%-13s" program; printf " %14s" "${kinds[@]}"; echo
for program in pointcloud plasmascroll glowblobs; do
  printf "%-13s" "$program"
  for kind in "${kinds[@]}"; do
    record=()
    [ "$kind" = none ] || record=(--record="$work/a.$kind")
    read -r c w < <(cd "$work" && cpu "$build/$program/$program" --display=none --seed=1 \
      --stop="$ticks" "${record[@]}")
    printf " %7.3f (%4.1f)" "$(awk -v c="$c" -v s="$seconds" 'BEGIN { print c / s }')" "$w"
  done
  echo
done

command -v Xvfb >/dev/null || { echo "no Xvfb: real-time figures skipped"; exit 0; }
Xvfb -displayfd 9 -screen 0 1600x1200x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
echo
echo "Real time, a 1280x960 window, $seconds s: CPU of the whole process per second (% of a core)"
printf "%-13s" program; printf " %8s" "${kinds[@]}"; echo
for program in pointcloud plasmascroll glowblobs; do
  printf "%-13s" "$program"
  for kind in "${kinds[@]}"; do
    record=()
    [ "$kind" = none ] || record=(--record="$work/a.$kind")
    # The window holds the end screen; SIGTERM ends the run (and the
    # recording) after the seconds.
    read -r c w < <(cd "$work" && cpu timeout -s TERM "$seconds" "$build/$program/$program" \
      --display=window --scale=4 --mute --seed=1 "${record[@]}")
    printf " %7.1f%%" "$(awk -v c="$c" -v w="$w" 'BEGIN { print 100 * c / w }')"
    if grep -q "missing" "$work/err"; then printf "!"; fi
  done
  echo
done
echo "(! : the encoder fell behind and frames are missing)"
