# SPDX-License-Identifier: MIT
# The terminal tests' common steps, sourced after harness.sh with bin (the
# program) set: a test without tmux is skipped (77); start_pane runs the
# program in the pane "demo" of a private tmux server, which stop_all
# ends, and the helpers below act on that pane.
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
sock=$work/sock
stop_all() { tmux -S "$sock" kill-server 2>/dev/null; }

# start_pane ARGS...: the program in the terminal display of a 100x30
# 256-colour pane, run in work, its standard error in work/err and its exit
# code in work/code; the pane stays after it for a look.
start_pane() {
  local args
  printf -v args ' %q' "$@"
  tmux -S "$sock" -f /dev/null new-session -d -s demo -x 100 -y 30 \
    "cd $(printf %q "$work") && TERM=xterm-256color $(printf %q "$bin") --display=terminal --mute \
     --terminal-graphics=256$args 2>$(printf %q "$work/err"); echo \$? >$(printf %q "$work/code"); sleep 600"
}
# exits_with CODE: waits (10 s at most) for the program's end with CODE.
exits_with() {
  for _ in $(seq 200); do [ -s "$work/code" ] && break; sleep 0.05; done
  [ "$(cat "$work/code" 2>/dev/null)" = "$1" ] || fail "exit $(cat "$work/code" 2>/dev/null), expected $1"
}

key() { tmux -S "$sock" send-keys -t demo "$@"; }
title() { tmux -S "$sock" display-message -p -t demo '#{pane_title}'; }
source "$(dirname "${BASH_SOURCE[0]}")/title.sh"
