#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The terminal display's cost and picture, per program and quality.
#
# Cost: each program that is built runs in a COLSxROWS tmux pane (default
# 160x50) in GRAPHICS (default truecolour symbols); during a measured
# stretch of the animation the program's CPU time and the tmux server's
# (which parses everything the program writes) are read from /proc, and
# tmux hands the bytes to a file as well, where the pictures (each one
# synchronised update, ESC [ ? 2026 h) are counted. CPU is per wall second:
# 100 % is one core.
#
# Picture: the mean colour error of the cells against the frame scaled to
# the same cells, over 60 consecutive headless frames (ticks 400 to 459),
# from build/bench/terminal_quality (see there); 0 is the frame itself.
#
#   bench/terminal_bench.sh BUILD_DIR [SECONDS] [COLSxROWS] [GRAPHICS] [QUALITIES]
#
# QUALITIES: space-separated --terminal-quality values (default "fast best").
set -euo pipefail

usage="usage: terminal_bench.sh BUILD_DIR [SECONDS] [COLSxROWS] [GRAPHICS] [QUALITIES]"
build=$(cd "${1:?$usage}" && pwd)
mapfile -t programs <"$build/programs.txt"  # the build's list of demos
seconds=${2:-10}
size=${3:-160x50}
graphics=${4:-symbols}
qualities=${5:-fast best}
cols=${size%x*}
rows=${size#*x}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
warmup=3
hz=$(getconf CLK_TCK)

command -v tmux >/dev/null || { echo "terminal_bench: tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket=$work/tmux.sock
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/harness.sh"
stop_all() {
  tmux_ kill-server 2>/dev/null || true
}

# Counts the picture starts in the first N bytes of a file.
pictures() { head -c "$2" "$1" | grep -a -o -F $'\e[?2026h' | wc -l; }
# User and system CPU of a process so far, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The mean colour error of one program's frames in one quality.
quality_error() {
  local program=$1 quality=$2 frames=$work/$1/frames
  if [[ ! -d $frames ]]; then
    mkdir -p "$frames"
    local shots=()
    for tick in $(seq 400 459); do shots+=("--shot=$tick:$frames/$tick.png"); done
    (cd "$work/$program" && "$build/$program/$program" --display=none --seed=1 --keys=470:a \
      "${shots[@]}" >/dev/null)
  fi
  local tuning=$quality
  [[ $graphics == 256 ]] && tuning=256:$quality
  "$build/bench/terminal_quality" "$cols" "$rows" "$tuning" -- \
    $(ls "$frames"/*.png | sort -V) | awk 'NR == 2 { print $3 }'
}

printf '%-13s %-7s %6s  %7s  %7s  %10s  %8s  %6s\n' \
  program quality pane "CPU" "tmux" "pictures/s" "MB/s" error
for program in "${programs[@]}"; do
  binary=$build/$program/$program
  [[ -x $binary ]] || continue
  run=$work/$program
  mkdir -p "$run"
  cp "$source_dir"/data/* "$run"/ 2>/dev/null || true
  for quality in $qualities; do
    : >"$run/out"
    # The program waits a moment so that the pipe is in place before it writes.
    tmux_ new-session -d -s bench -x "$cols" -y "$rows" \
      "cd '$run' && sleep 0.5 && exec '$binary' --display=terminal --terminal-graphics=$graphics --terminal-quality=$quality --mute"
    tmux_ pipe-pane -o -t bench "cat >> '$run/out'"
    sleep "$warmup"
    pid=$(tmux_ display-message -p -t bench '#{pane_pid}')
    server=$(tmux_ display-message -p '#{pid}')
    bytes1=$(stat -c %s "$run/out")
    cpu1=$(cpu_ticks "$pid")
    server1=$(cpu_ticks "$server")
    sleep "$seconds"
    bytes2=$(stat -c %s "$run/out")
    cpu2=$(cpu_ticks "$pid")
    server2=$(cpu_ticks "$server")
    pictures1=$(pictures "$run/out" "$bytes1")
    pictures2=$(pictures "$run/out" "$bytes2")
    tmux_ send-keys -t bench q
    sleep 0.5
    tmux_ kill-server 2>/dev/null || true
    error=$(quality_error "$program" "$quality")
    awk -v p="$program" -v q="$quality" -v s="$size" -v b=$((bytes2 - bytes1)) \
      -v c=$((pictures2 - pictures1)) -v t="$seconds" -v hz="$hz" -v e="$error" \
      -v cpu=$((cpu2 - cpu1)) -v server=$((server2 - server1)) \
      'BEGIN { printf "%-13s %-7s %6s  %6.1f%%  %6.1f%%  %10.1f  %8.2f  %6s\n",
               p, q, s, 100 * cpu / hz / t, 100 * server / hz / t, c / t, b / t / 1e6, e }'
  done
done
