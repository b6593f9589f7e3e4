#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The timeline in the terminal display, in a tmux pane: Ctrl+S pauses, the
# arrows (Shift: a second) and Home step, the pane's title tells the tick,
# and a screenshot (Ctrl+F5) taken there is the headless shot of that tick,
# byte for byte; the speed keys show in the title.
#
#   timeline_test.sh BINARY
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
bin=$1
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/timeline_terminal.XXXXXX")
sock=$work/sock
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() { tmux -S "$sock" kill-server 2>/dev/null; }
key() { tmux -S "$sock" send-keys -t demo "$@"; }
title() { tmux -S "$sock" display-message -p -t demo '#{pane_title}'; }
# paused_at EXPECTED: waits for the title to say the run is paused there.
paused_at() {
  local t
  for _ in $(seq 100); do
    t=$(title)
    [ "$t" = "plasmascroll - paused at tick $1" ] && return 0
    sleep 0.05
  done
  fail "the title is \"$t\", expected plasmascroll - paused at tick $1"
}
shots=0
# shot TICK: a screenshot now is the headless shot of TICK.
shot() {
  shots=$((shots + 1))
  key C-F5
  local name
  name=$(printf '%s/cap/plasmascroll-*-%03d.png' "$work" "$shots")
  for _ in $(seq 100); do compgen -G "$name" >/dev/null && break; sleep 0.05; done
  sleep 0.2
  "$bin" --display=none --seed=3 --stop=$(($1 + 1)) --shot="$1:$work/h$1.png" 2>>"$work/err.headless"
  cmp -s $name "$work/h$1.png" || fail "the screenshot at tick $1 is not its headless shot"
}

tmux -S "$sock" -f /dev/null new-session -d -s demo -x 100 -y 30 \
  "TERM=xterm-256color '$bin' --display=terminal --mute --terminal-graphics=256 --seed=3 \
   --capture-dir='$work/cap' 2>'$work/err'; echo \$? > '$work/code'; sleep 600"
sleep 2
key C-s
for _ in $(seq 100); do case "$(title)" in *"paused at tick "*) break ;; esac; sleep 0.05; done
n=$(title)
n=${n##*paused at tick }
[ "$n" -gt 70 ] 2>/dev/null || fail "paused: the title is \"$(title)\""
shot "$n"
key Right
paused_at $((n + 1))
shot $((n + 1))
key Left
paused_at "$n"
key Left
paused_at $((n - 1))
shot $((n - 1))
key S-Left
paused_at $((n - 71))
shot $((n - 71))
key S-Right
paused_at $((n - 1))
key Home
paused_at 0
shot 0
note "paused at $n: stepped and sought, each screenshot the headless shot of its tick"
# The speed keys: Ctrl+_ (Ctrl+minus) slower, Ctrl+] normal.
key C-_
for _ in $(seq 100); do [ "$(title)" = "plasmascroll - speed 0.5x, paused at tick 0" ] && break; sleep 0.05; done
[ "$(title)" = "plasmascroll - speed 0.5x, paused at tick 0" ] || fail "Ctrl+_: the title is \"$(title)\""
key C-]
for _ in $(seq 100); do [ "$(title)" = "plasmascroll - paused at tick 0" ] && break; sleep 0.05; done
[ "$(title)" = "plasmascroll - paused at tick 0" ] || fail "Ctrl+]: the title is \"$(title)\""
# Any other key goes on, not queued: the animation runs on.
key x
for _ in $(seq 100); do [ "$(title)" = plasmascroll ] && break; sleep 0.05; done
[ "$(title)" = plasmascroll ] || fail "after the resuming key the title is \"$(title)\""
key C-c C-c
for _ in $(seq 200); do [ -s "$work/code" ] && break; sleep 0.05; done
[ "$(cat "$work/code" 2>/dev/null)" = 255 ] || fail "exit $(cat "$work/code" 2>/dev/null)"
echo PASS
