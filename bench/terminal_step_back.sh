#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A step back in the terminal display (a tmux pane) after 1, 10 and 60
# minutes of run: each program started paused there (--pause-at), then Left
# sent STEPS times; each step is timed from the key sent to the pane's title
# naming its tick (the title polled as fast as tmux answers).
#
#   bench/terminal_step_back.sh [BUILD_DIR [STEPS [MINUTES...]]]
#     BUILD_DIR default build; STEPS default 10; MINUTES default 1 10 60
# Needs tmux.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
steps=${2:-10}
shift $(($# < 2 ? $# : 2))
minutes=("$@")
[ ${#minutes[@]} -gt 0 ] || minutes=(1 10 60)
mapfile -t programs <"$build/programs.txt"
command -v tmux >/dev/null || { echo "terminal_step_back: tmux is not installed"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/terminal_step_back.XXXXXX")
sock=$work/sock
source "$root/tests/support/harness.sh"
stop_all() { tmux -S "$sock" kill-server 2>/dev/null; }
mkdir -p "$work/run" && find "$root/data" -maxdepth 1 -type f -exec cp {} "$work/run/" \;
title() { tmux -S "$sock" display-message -p -t demo '#{pane_title}'; }
wait_tick() {
  for _ in $(seq 20000); do
    case "$(title)" in *"paused at tick $1") return 0 ;; esac
  done
  return 1
}

printf '%-13s %7s %10s %10s %10s\n' program minutes median min max
for program in "${programs[@]}"; do
  for m in "${minutes[@]}"; do
    tick=$((m * 60 * 70086 / 1000))
    tmux -S "$sock" -f /dev/null new-session -d -s demo -x 100 -y 30 -c "$work/run" \
      "TERM=xterm-256color '$build/$program/$program' --display=terminal --mute \
       --terminal-graphics=256 --seed=1 --pause-at=$tick 2>'$work/err'; sleep 600"
    wait_tick "$tick" || fail "$program: never paused at $tick"
    times=()
    for k in $(seq "$steps"); do
      t0=$(now)
      tmux -S "$sock" send-keys -t demo Left
      wait_tick $((tick - k)) || fail "$program: no tick $((tick - k))"
      times+=("$(since "$t0")")
    done
    tmux -S "$sock" kill-server 2>/dev/null
    printf '%s\n' "${times[@]}" | sort -n | awk -v p="$program" -v m="$m" '
      { t[NR] = $1 * 1000 }
      END { printf "%-13s %7s %8.1f ms %7.1f ms %7.1f ms\n", p, m, t[int((NR + 1) / 2)], t[1], t[NR] }'
  done
done
