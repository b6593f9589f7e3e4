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
work=$(mktemp -d "${TMPDIR:-/tmp}/timeline_terminal.XXXXXX")
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/terminal.sh"
# at_tick N: waits for the title to say the run is paused at N.
at_tick() { title_is "plasmascroll - paused at tick $1"; }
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

start_pane --seed=3 --capture-dir="$work/cap"
sleep 2
key C-s
n=$(paused_at)
[ "$n" -gt 70 ] 2>/dev/null || fail "paused: the title is \"$(title)\""
shot "$n"
key Right
at_tick $((n + 1))
shot $((n + 1))
key Left
at_tick "$n"
key Left
at_tick $((n - 1))
shot $((n - 1))
key S-Left
at_tick $((n - 71))
shot $((n - 71))
key S-Right
at_tick $((n - 1))
key Home
at_tick 0
shot 0
note "paused at $n: stepped and sought, each screenshot the headless shot of its tick"
# The speed keys: Ctrl+_ (Ctrl+minus) slower, Ctrl+] normal.
key C-_
title_is "plasmascroll - speed 0.5x, paused at tick 0"
key C-]
title_is "plasmascroll - paused at tick 0"
# Any other key goes on, not queued: the animation runs on.
key x
title_is plasmascroll
key C-c C-c
exits_with 255
echo PASS
