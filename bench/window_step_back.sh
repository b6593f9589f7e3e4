#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A step back in a real window under a private Xvfb after 1, 10 and 60
# minutes of run: each program started paused there (--pause-at), then Left
# pressed STEPS times with xdotool; each step is timed from the press to the
# title naming its tick (the title is polled every few milliseconds, and the
# paused window looks at its keys every 10 ms, so a figure has about 10 ms of
# the host's own in it). The last step's window is compared with the
# headless shot of its tick.
#
#   bench/window_step_back.sh [BUILD_DIR [STEPS [MINUTES...]]]
#     BUILD_DIR default build; STEPS default 10; MINUTES default 1 10 60
# Environment: TOOLS_BUILD, a build with the tests' tools, for a BUILD_DIR
# built without them. Needs xvfb and xdotool.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
steps=${2:-10}
shift $(($# < 2 ? $# : 2))
minutes=("$@")
[ ${#minutes[@]} -gt 0 ] || minutes=(1 10 60)
mapfile -t programs <"$build/programs.txt"
work=$(mktemp -d "${TMPDIR:-/tmp}/window_step_back.XXXXXX")
pid=
xvfb=
source "$root/tests/support/harness.sh"
stop_all() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
command -v xdotool >/dev/null || { echo "window_step_back: xdotool is not installed"; exit 1; }
source "$root/tests/support/xvfb.sh"
start_xvfb 1920x1080
mkdir -p "$work/run" && find "$root/data" -maxdepth 1 -type f -exec cp {} "$work/run/" \;
# The test tools (xwin, compare_window) from TOOLS_BUILD, default BUILD_DIR.
tools=${TOOLS_BUILD:-$build}
xwin=$tools/tests/window/xwin
compare=$tools/tests/window/compare_window

title() { xdotool getwindowname "$wid" 2>/dev/null; }
# wait_tick N: polls the title until it says paused at tick N.
wait_tick() {
  for _ in $(seq 20000); do
    case "$(title)" in *"paused at tick $1") return 0 ;; esac
  done
  return 1
}

printf '%-13s %7s %10s %10s %10s  %s\n' program minutes median min max window
for program in "${programs[@]}"; do
  for m in "${minutes[@]}"; do
    tick=$((m * 60 * 70086 / 1000))
    (cd "$work/run" && exec "$build/$program/$program" --mute --seed=1 --scale=1 \
      --pause-at="$tick" >/dev/null 2>"$work/err") &
    pid=$!
    wid=
    for _ in $(seq 300); do
      wid=$(xdotool search --onlyvisible --name "^$program" 2>/dev/null | head -1)
      [ -n "$wid" ] && break
      sleep 0.1
    done
    [ -n "$wid" ] || fail "$program: no window"
    wait_tick "$tick" || fail "$program: never paused at $tick"
    times=()
    for k in $(seq "$steps"); do
      "$xwin" focus "$wid"
      t0=$(now)
      xdotool key Left
      wait_tick $((tick - k)) || fail "$program: no tick $((tick - k))"
      times+=("$(since "$t0")")
    done
    last=$((tick - steps))
    sleep 0.2
    verdict=same
    "$xwin" capture "$wid" "$work/window.png" &&
      (cd "$work/run" && "$build/$program/$program" --display=none --seed=1 \
        --stop="$last" --shot="$last:$work/shot.png" >/dev/null 2>&1) &&
      "$compare" "$work/window.png" "$work/shot.png" >/dev/null || verdict=DIFFERENT
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    printf '%s\n' "${times[@]}" | sort -n | awk -v p="$program" -v m="$m" -v v="$verdict" '
      { t[NR] = $1 * 1000 }
      END { printf "%-13s %7s %8.1f ms %7.1f ms %7.1f ms  %s\n", p, m, t[int((NR + 1) / 2)], t[1], t[NR], v }'
  done
done
