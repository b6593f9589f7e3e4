#!/usr/bin/env bash
# Each program in a 1280x960 window under a private Xvfb (no window
# manager, no GPU): the CPU time of the whole process per wall second and
# the spread of the intervals between presented pictures, for the
# animation and for the end screen, by presentation path.
#
#   bench/window_bench.sh [BUILD_DIR [SECONDS [PATHS]]]
#     BUILD_DIR  default build; SECONDS per measurement, default 10;
#     PATHS      default "framebuffer renderer"
# Needs xvfb. The programs log their presentation times through
# DEMOLIB_PRESENT_LOG; DEMOLIB_PRESENT forces a path.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10}
paths=${3:-framebuffer renderer}
period_ms=$(awk 'BEGIN { printf "%.3f", 1000 / 70.086 }')
work=$(mktemp -d "${TMPDIR:-/tmp}/window_bench.XXXXXX")
xvfb=
cleanup() {
  [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

command -v Xvfb >/dev/null || { echo "window_bench: Xvfb is not installed (Debian package xvfb)"; exit 1; }
Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
mkdir -p "$work/run" && cp "$root"/data/* "$work/run/"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
now() { date +%s.%N; }

# measure PROGRAM PATH PHASE WARMUP ARGS...: prints one table row.
measure() {
  local program=$1 path=$2 phase=$3 warm=$4
  shift 4
  local bin="$build/$program/$program" log="$work/present.log"
  rm -f "$log"
  (cd "$work/run" && DEMOLIB_PRESENT=$path DEMOLIB_PRESENT_LOG=$log exec "$bin" --mute --scale=4 "$@" \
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
  local hz
  hz=$(getconf CLK_TCK)
  # Intervals between successive presented ticks inside the measured span,
  # from the moment each picture was handed over (start) and shown (end).
  awk -v from="$(awk -v w="$warm" 'BEGIN { print int(w * 70.086) + 1 }')" \
      -v to="$(awk -v w="$warm" -v s="$seconds" 'BEGIN { print int((w + s) * 70.086) }')" '
    /^#/ { next }
    $1 >= from && $1 <= to {
      if (seen) { print ($2 - ps) / 1e6, ($3 - pe) / 1e6, $1 - pt }
      ps = $2; pe = $3; pt = $1; seen = 1
    }' "$log" >"$work/intervals"
  local n late p50 p99 dev99 shown99 drawn
  n=$(wc -l <"$work/intervals")
  late=$(awk '$3 > 1' "$work/intervals" | wc -l)
  p50=$(cut -d' ' -f1 "$work/intervals" | sort -g | awk '{ v[NR] = $1 } END { print v[int(NR * 0.5) + 1] }')
  p99=$(cut -d' ' -f1 "$work/intervals" | sort -g | awk '{ v[NR] = $1 } END { i = int(NR * 0.99) + 1; if (i > NR) i = NR; print v[i] }')
  dev99=$(awk -v p="$period_ms" '$3 == 1 { d = $1 - p; print (d < 0 ? -d : d) }' "$work/intervals" | sort -g |
          awk '{ v[NR] = $1 } END { i = int(NR * 0.99) + 1; if (i > NR) i = NR; print v[i] }')
  shown99=$(awk -v p="$period_ms" '$3 == 1 { d = $2 - p; print (d < 0 ? -d : d) }' "$work/intervals" | sort -g |
          awk '{ v[NR] = $1 } END { i = int(NR * 0.99) + 1; if (i > NR) i = NR; print v[i] }')
  drawn=$(awk '!/^#/ && $4 == 1' "$log" | wc -l)
  local presented
  presented=$(awk '!/^#/' "$log" | wc -l)
  awk -v prog="$program" -v path="$path" -v phase="$phase" -v a="$a" -v b="$b" -v x="$x" -v y="$y" \
      -v t0="$t0" -v t1="$t1" -v hz="$hz" -v n="$n" -v late="$late" -v p50="$p50" -v p99="$p99" \
      -v dev99="$dev99" -v shown99="$shown99" -v drawn="$drawn" -v presented="$presented" 'BEGIN {
    wall = t1 - t0
    printf "| %-12s | %-11s | %-10s | %5.1f %% | %5.1f %% | %6.2f | %6.2f | %5.2f | %5.2f | %4d | %3.0f %% |\n",
      prog, path, phase, 100 * (b - a) / hz / wall, 100 * (y - x) / hz / wall, p50, p99, dev99, shown99,
      late, presented ? 100 * drawn / presented : 0
  }'
}

echo "Window 1280x960 under Xvfb 1920x1080x24, $seconds s per row, period $period_ms ms, $(nproc) CPUs"
[ -x "$build/bench/window_sleep" ] && echo "Host timer: $("$build/bench/window_sleep" "$seconds")"
echo
echo "| program      | path        | phase      | CPU     | Xvfb    | p50 ms | p99 ms | p99 dev | shown dev | gaps | drawn |"
echo "|--------------|-------------|------------|---------|---------|--------|--------|---------|-----------|------|-------|"
for path in $paths; do
  for program in pointcloud plasmascroll glowblobs; do
    [ -x "$build/$program/$program" ] || continue
    measure "$program" "$path" animation 2 --seed=1
    measure "$program" "$path" "end screen" 5 --seed=1 --keys=70:space
  done
done
echo
echo "CPU: the program's whole process (all threads), user + system, per wall second;"
echo "Xvfb: the X server's. p50/p99: intervals between successive presented ticks, taken"
echo "when each picture is handed to the display; p99 dev: 99th percentile of |interval -"
echo "$period_ms ms| over consecutive ticks; shown dev: the same, taken when the transfer has"
echo "finished; gaps: ticks not presented because the program was behind; drawn: share of"
echo "presented ticks whose picture differed from the one shown."
