#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Each program in a window under a private Xvfb (no window manager, no
# GPU): the CPU time of the whole process per wall second while animating
# at --scale=1, 2 and 4 (320x240, 640x480, 1280x960) and with its end
# screen typed and standing, the time from exec to the first picture, and
# at scale 4 the spread of the intervals between presented pictures.
#
#   bench/window_bench.sh [BUILD_DIR [SECONDS [PATHS [ARGS...]]]]
#     BUILD_DIR  default build; SECONDS per measurement, default 10;
#     PATHS      default "framebuffer" (add renderer for software GL);
#     ARGS       passed to every run (e.g. --scaling=integer)
# Environment: STANDING_WAIT, seconds from the key to the standing
# measurement (default 40: pointcloud's end screen types in about 25 s).
# Needs xvfb. The programs log their presentation times through
# DEMOLIB_PRESENT_LOG; DEMOLIB_PRESENT forces a path.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
hz=$(cat "$build/retrace_hz.txt")  # retrace ticks a second
mapfile -t programs <"$build/programs.txt"  # the build's list of demos
seconds=${2:-10}
paths=${3:-framebuffer}
shift $(($# < 3 ? $# : 3))
extra=("$@")
standing_wait=${STANDING_WAIT:-40}
period_ms=$(awk -v r="$hz" 'BEGIN { printf "%.3f", 1000 / r }')
work=$(mktemp -d "${TMPDIR:-/tmp}/window_bench.XXXXXX")
xvfb=
pid=
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/harness.sh"
stop_all() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}

command -v Xvfb >/dev/null || { echo "window_bench: Xvfb is not installed (Debian package xvfb)"; exit 1; }
Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
mkdir -p "$work/run" && find "$root/data" -maxdepth 1 -type f -exec cp {} "$work/run/" \;

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
hz=$(getconf CLK_TCK)

# measure PROGRAM PATH WARMUP ARGS...: runs the program, measures for
# SECONDS after WARMUP seconds; sets cpu, xcpu (percent of a core) and
# leaves the presentation log in $work/present.log.
measure() {
  local program=$1 path=$2 warm=$3
  shift 3
  local bin="$build/$program/$program" log="$work/present.log"
  rm -f "$log"
  (cd "$work/run" && DEMOLIB_PRESENT=$path DEMOLIB_PRESENT_LOG=$log exec "$bin" --mute "${extra[@]}" "$@" \
     >/dev/null 2>"$work/err") &
  pid=$!
  sleep "$warm"
  local a x t0 b y t1
  a=$(cpu_ticks "$pid"); x=$(cpu_ticks "$xvfb"); t0=$(now)
  sleep "$seconds"
  b=$(cpu_ticks "$pid"); y=$(cpu_ticks "$xvfb"); t1=$(now)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null
  pid=
  cpu=$(awk -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / (t1 - t0) }')
  xcpu=$(awk -v a="$x" -v b="$y" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / (t1 - t0) }')
  # The measured span's ticks, for the interval figures.
  from=$(awk -v w="$warm" -v r="$hz" 'BEGIN { print int(w * r) + 1 }')
  to=$(awk -v w="$warm" -v s="$seconds" -v r="$hz" 'BEGIN { print int((w + s) * r) }')
}

# intervals: p50, p99, p99 deviation from the period, ticks skipped and
# the share of presented ticks drawn, over the last measured span.
intervals() {
  local log="$work/present.log"
  awk -v from="$from" -v to="$to" '
    /^#/ { next }
    $1 >= from && $1 <= to {
      if (seen) { print ($2 - ps) / 1e6, $1 - pt }
      ps = $2; pt = $1; seen = 1
    }' "$log" >"$work/intervals"
  local p50 p99 dev99 late drawn presented
  p50=$(cut -d' ' -f1 "$work/intervals" | sort -g | awk '{ v[NR] = $1 } END { print v[int(NR * 0.5) + 1] }')
  p99=$(cut -d' ' -f1 "$work/intervals" | sort -g | awk '{ v[NR] = $1 } END { i = int(NR * 0.99) + 1; if (i > NR) i = NR; print v[i] }')
  dev99=$(awk -v p="$period_ms" '$2 == 1 { d = $1 - p; print (d < 0 ? -d : d) }' "$work/intervals" | sort -g |
          awk '{ v[NR] = $1 } END { i = int(NR * 0.99) + 1; if (i > NR) i = NR; print v[i] }')
  late=$(awk '$2 > 1' "$work/intervals" | wc -l)
  drawn=$(awk -v from="$from" -v to="$to" '!/^#/ && $1 >= from && $1 <= to && $4 == 1' "$log" | wc -l)
  presented=$(awk -v from="$from" -v to="$to" '!/^#/ && $1 >= from && $1 <= to' "$log" | wc -l)
  printf "%6.2f | %6.2f | %5.2f | %4d | %3.0f %%" "$p50" "$p99" "$dev99" "$late" \
    "$(awk -v d="$drawn" -v p="$presented" 'BEGIN { print p ? 100 * d / p : 0 }')"
}

echo "Window under Xvfb 1920x1080x24, $seconds s per figure, $(nproc) CPUs ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)), load $(cut -d' ' -f1-3 /proc/loadavg)"
[ ${#extra[@]} -gt 0 ] && echo "Options: ${extra[*]}"
[ -x "$build/bench/window_sleep" ] && echo "Host timer: $("$build/bench/window_sleep" "$seconds")"
for path in $paths; do
  echo
  echo "Path: $path. CPU of the program's process (Xvfb's in brackets), percent of a core."
  echo
  echo "| program | scale 1 | scale 2 | scale 4 | standing | first picture |"
  echo "|---|---|---|---|---|---|"
  details=()
  for program in "${programs[@]}"; do
    [ -x "$build/$program/$program" ] || continue
    row="| $program"
    for scale in 1 2 4; do
      measure "$program" "$path" 2 --seed=1 --scale=$scale
      row+=" | $cpu % ($xcpu %)"
      [ "$scale" = 4 ] && details+=("| $program | $(intervals) |")
    done
    measure "$program" "$path" "$standing_wait" --seed=1 --scale=4 --keys=70:space
    row+=" | $cpu % ($xcpu %)"
    # As a user starts it: the path chosen by the program itself.
    local_first=$(cd "$work/run" && "$build/bench/window_start" "$build/$program/$program" 7 --seed=1 --scale=4 "${extra[@]}")
    row+=" | $(echo "$local_first" | awk '{ printf "%d ms (%d-%d)", $1, $2, $3 }') |"
    echo "$row"
  done
  echo
  echo "Scale 4 (1280x960), animating: intervals between presented ticks (ms), the"
  echo "99th percentile of |interval - $period_ms ms| over consecutive ticks, ticks"
  echo "skipped, and the share of presented ticks whose picture changed."
  echo
  echo "| program | p50 | p99 | p99 dev | skipped | drawn |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "${details[@]}"
done
echo
echo "CPU: user + system of all the process's threads per wall second. Standing: the"
echo "end screen typed ($standing_wait s after the key), only the cursor blinking. First"
echo "picture: exec to the end of the first picture's transfer, median (fastest-slowest)"
echo "of 7 starts."
