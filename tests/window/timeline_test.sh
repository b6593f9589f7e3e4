#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A run's timeline in a real window under a private Xvfb, keys sent by
# xdotool as a user presses them:
#   replay  a window run saved with --save-replay and replayed headless ends
#           on the same picture (--shot=end), whether the program ended it or
#           the window was closed
#
#   timeline_test.sh MODE BIN_DIR XWIN COMPARE DATA_DIR LSAN_SUPP
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
mode=$1 bin_dir=$(cd "$2" && pwd) xwin=$3 compare=$4 data=$5 supp=$6
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/timeline_${mode}.XXXXXX")
pid=
xvfb=

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
}

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (Debian package xvfb)"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed (Debian package xdotool)"; exit 77; }

mkdir -p "$work/run"
cp "$data"/* "$work/run/" 2>/dev/null
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/xvfb.sh"

# start PROGRAM LABEL ARGS...: the program in a window; sets pid and wid.
start() {
  local program=$1 label=$2
  shift 2
  (cd "$work/run" && exec "$bin_dir/$program/$program" --mute "$@" >"$work/out.$label" 2>"$work/err.$label") &
  pid=$!
  wid=$("$xwin" wait "$program" 30) || fail "$label: no window titled $program"
}

# ended SECONDS: waits for the program's end; sets rc.
ended() {
  for _ in $(seq $(($1 * 20))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "still running $1 s later"
  wait "$pid"
  rc=$?
  pid=
}

key() { "$xwin" focus "$wid" && xdotool key --delay 30 "$@"; }

# headless PROGRAM LABEL ARGS...: the program headless in the run folder.
headless() {
  local program=$1 label=$2
  shift 2
  (cd "$work/run" && "$bin_dir/$program/$program" --display=none "$@" >"$work/out.$label" 2>"$work/err.$label")
}

case "$mode" in
  replay)
    start_xvfb 1280x1024
    # Ended by the program: Ctrl-Break (Ctrl+Pause) in the animation. (The
    # end screen's letters fly at the pace of
    # the real clock, which a loaded machine may not keep up with: not here.)
    start pointcloud ended --scale=1 --save-replay=ended.replay --shot=end:ended.png
    sleep 1.5
    key ctrl+Pause
    ended 10
    [ "$rc" = 255 ] || fail "ended: exit code $rc"
    headless pointcloud ended-replay --replay=ended.replay --shot=end:ended-replay.png
    [ $? = 255 ] || fail "ended: the replay did not end with Ctrl-Break's 255"
    cmp -s "$work/run/ended.png" "$work/run/ended-replay.png" ||
      fail "ended: the replay's end differs from the window run's ($(cat "$work/run/ended.replay"))"
    note "ended on its own: $(tr '\n' ' ' <"$work/run/ended.replay")"

    # Closed while running, after keys the program reads as it goes.
    start plasmascroll closed --scale=1 --save-replay=closed.replay --shot=end:closed.png
    sleep 1
    key Left
    sleep 0.7
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    [ "$rc" = 255 ] || fail "closed: exit code $rc"
    grep -q '^seed [0-9]' "$work/run/closed.replay" || fail "closed: no seed saved"
    headless plasmascroll closed-replay --replay=closed.replay --shot=end:closed-replay.png ||
      fail "closed: the replay failed"
    cmp -s "$work/run/closed.png" "$work/run/closed-replay.png" ||
      fail "closed: the replay's end differs from the window run's ($(cat "$work/run/closed.replay"))"
    note "closed: $(tr '\n' ' ' <"$work/run/closed.replay")"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo PASS
