#!/usr/bin/env bash
# Throughput of the terminal display: each program that is built runs in a
# 160x50 tmux pane in truecolour symbols; tmux hands everything the program
# writes to a file as well, and the bytes and pictures (each picture is one
# synchronised update, ESC [ ? 2026 h) written during a measured stretch of
# the animation are counted.
#
#   bench/terminal_bench.sh BUILD_DIR [SECONDS] [COLSxROWS] [GRAPHICS]
set -euo pipefail

build=$(cd "${1:?usage: terminal_bench.sh BUILD_DIR [SECONDS] [COLSxROWS] [GRAPHICS]}" && pwd)
seconds=${2:-10}
size=${3:-160x50}
graphics=${4:-symbols}
cols=${size%x*}
rows=${size#*x}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
warmup=3

command -v tmux >/dev/null || { echo "terminal_bench: tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket=$work/tmux.sock
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Counts the picture starts in the first N bytes of a file.
pictures() { head -c "$2" "$1" | grep -a -o -F $'\e[?2026h' | wc -l; }

printf '%-13s %6s  %12s  %10s  %14s\n' program pane "bytes/s" "pictures/s" "bytes/picture"
for program in pointcloud plasmascroll glowblobs; do
  binary=$build/$program/$program
  [[ -x $binary ]] || continue
  run=$work/$program
  mkdir -p "$run"
  cp "$source_dir"/data/* "$run"/ 2>/dev/null || true
  : >"$run/out"
  # The program waits a moment so that the pipe is in place before it writes.
  tmux_ new-session -d -s bench -x "$cols" -y "$rows" \
    "cd '$run' && sleep 0.5 && exec '$binary' --display=terminal --terminal-graphics=$graphics --mute"
  tmux_ pipe-pane -o -t bench "cat >> '$run/out'"
  sleep "$warmup"
  bytes1=$(stat -c %s "$run/out")
  sleep "$seconds"
  bytes2=$(stat -c %s "$run/out")
  pictures1=$(pictures "$run/out" "$bytes1")
  pictures2=$(pictures "$run/out" "$bytes2")
  tmux_ send-keys -t bench q
  sleep 0.5
  tmux_ kill-server 2>/dev/null || true
  bytes=$((bytes2 - bytes1))
  count=$((pictures2 - pictures1))
  per=$((count > 0 ? bytes / count : 0))
  awk -v p="$program" -v s="$size" -v b="$bytes" -v c="$count" -v t="$seconds" -v per="$per" \
    'BEGIN { printf "%-13s %6s  %12.0f  %10.1f  %14d\n", p, s, b / t, c / t, per }'
done
