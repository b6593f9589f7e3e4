#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The terminal's host keys in a tmux pane: Ctrl+S pauses and goes on; while
# paused the status stands in the pane's last row, F1 shows the key help
# (Esc closes it), Delete stays the host's, and a screenshot (Ctrl+F5) is
# the headless shot byte for byte, without them; the speed keys, many times
# over, never reach the program (the saved replay has no key).
#
#   host_keys_test.sh BINARY
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
bin=$1
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/host_keys_terminal.XXXXXX")
sock=$work/sock
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() { tmux -S "$sock" kill-server 2>/dev/null; }
key() { tmux -S "$sock" send-keys -t demo "$@"; }
title() { tmux -S "$sock" display-message -p -t demo '#{pane_title}'; }
screen() { tmux -S "$sock" capture-pane -p -t demo; }
last_row() { screen | tail -1; }
# title_is TEXT: waits for the pane's title to be TEXT.
title_is() {
  for _ in $(seq 100); do [ "$(title)" = "$1" ] && return 0; sleep 0.05; done
  fail "the title is \"$(title)\", expected \"$1\""
}
# paused_at: the tick the title says the run is paused at (waits for it).
paused_at() {
  local t
  for _ in $(seq 100); do
    t=$(title)
    case "$t" in *"paused at tick "*) echo "${t##*paused at tick }"; return ;; esac
    sleep 0.05
  done
  fail "the title \"$t\" does not say the run is paused"
}
# shows TEXT WHAT: waits for the pane to show TEXT.
shows() {
  for _ in $(seq 60); do screen | grep -qF -- "$1" && return 0; sleep 0.05; done
  fail "$2: the pane does not show \"$1\":$(printf '\n'; screen)"
}
# still_paused_at N WHAT: half a second later the run is still paused at N.
still_paused_at() {
  sleep 0.5
  [ "$(paused_at)" = "$1" ] || fail "$2: the run went on (\"$(title)\")"
}

tmux -S "$sock" -f /dev/null new-session -d -s demo -x 100 -y 30 \
  "cd '$work' && TERM=xterm-256color '$bin' --display=terminal --mute --terminal-graphics=256 \
   --seed=3 --save-replay=keys.replay --capture-dir='$work/cap' 2>'$work/err'; \
   echo \$? > '$work/code'; sleep 600"
sleep 1.5
# The speed keys, fast: slower, faster, normal, and the status they show.
for _ in $(seq 10); do key C-_ C-^ C-] C-_ C-]; done
sleep 0.5
title_is plasmascroll
key C-s
n=$(paused_at)
shows " paused  tick $n " "paused"
case "$(last_row)" in " paused  tick $n "*) ;; *) fail "the status is not in the last row: \"$(last_row)\"" ;; esac
for _ in $(seq 10); do key C-_ C-^ C-]; done
still_paused_at "$n" "the speed keys while paused"
key Delete
still_paused_at "$n" Delete
key F1
shows "Host keys" F1
still_paused_at "$n" F1
key C-F5
for _ in $(seq 100); do compgen -G "$work/cap/plasmascroll-*-001.png" >/dev/null && break; sleep 0.05; done
sleep 0.2
"$bin" --display=none --seed=3 --stop=$((n + 1)) --shot="$n:$work/h$n.png" 2>>"$work/err.headless"
cmp -s "$work"/cap/plasmascroll-*-001.png "$work/h$n.png" ||
  fail "the screenshot under the status and help is not the headless shot of $n"
key Escape
sleep 0.5
screen | grep -qF "Host keys" && fail "Esc: the help stands"
still_paused_at "$n" "Esc closing the help"
# Ctrl+S again goes on; the status, running, stands a while, then leaves
# the last row.
key C-s
title_is plasmascroll
sleep 0.5
case "$(last_row)" in " tick "[0-9]*) ;; *) fail "just after going on, the last row is \"$(last_row)\"" ;; esac
sleep 2.5
case "$(last_row)" in *"tick"*) fail "running: the status stands \"$(last_row)\"" ;; esac
note "paused at $n by Ctrl+S: status in the last row, help, Delete and Esc the host's; Ctrl+S went on"
key C-c C-c
for _ in $(seq 200); do [ -s "$work/code" ] && break; sleep 0.05; done
[ "$(cat "$work/code" 2>/dev/null)" = 255 ] || fail "exit $(cat "$work/code" 2>/dev/null)"
[ -s "$work/keys.replay" ] || fail "no replay saved: $(cat "$work/err")"
# The first Ctrl+C of the two is a key the program reads.
keys=$(sed -n 's/^keys //p' "$work/keys.replay")
case "$keys" in "" | [0-9]*:ctrl-c) ;; *) fail "keys reached the program: \"$keys\"" ;; esac
note "80 speed key presses: none reached the program (keys: ${keys:-none})"
echo PASS
