#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's host keys in a real window under a private Xvfb, pressed by
# xdotool as fast as it types:
#   leak     the speed keys (Ctrl+minus, Ctrl+plus, Ctrl+=, Ctrl+0), pressed
#            many times while running and while paused, never reach the
#            program: the animation does not end, a pause does not end, the
#            saved replay has no key; the speed they set shows in the title
#   pause    Ctrl+S and Pause each pause and go on; while paused Delete, F1
#            and Esc (closing the help) are the host's and do not go on
#   overlay  paused, the window draws its status over the picture's corner
#            and F1 its key help in the middle, over the picture shown only:
#            the rest of the window is the headless shot of the tick, and a
#            screenshot (Ctrl+F5) is that shot byte for byte
#   linger   running, a speed key shows the status for two seconds
#
#   host_keys_test.sh MODE BIN_DIR XWIN COMPARE LSAN_SUPP
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
mode=$1 bin_dir=$(cd "$2" && pwd) xwin=$3 compare=$4 supp=$5
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/host_keys_${mode}.XXXXXX")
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
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/xvfb.sh"

# start PROGRAM ARGS...: the program in a window; sets pid and wid.
start() {
  local program=$1
  shift
  (cd "$work/run" && exec "$bin_dir/$program/$program" --mute "$@" >"$work/out" 2>"$work/err") &
  pid=$!
  wid=
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "^$program" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no window titled $program"
}

# ended SECONDS: waits for the program's end; sets rc.
ended() {
  for _ in $(seq $(($1 * 20))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "still running $1 s later"
  wait "$pid"
  rc=$?
  pid=
}

# key [--delay MS] KEYS...: presses them in the window (30 ms apart unless told).
key() {
  local delay=30
  [ "$1" = --delay ] && delay=$2 && shift 2
  "$xwin" focus "$wid" && xdotool key --delay "$delay" "$@"
}

title() { xdotool getwindowname "$wid" 2>/dev/null; }
# title_is TEXT: waits for the title to be TEXT.
title_is() {
  for _ in $(seq 100); do [ "$(title)" = "$1" ] && return 0; sleep 0.05; done
  fail "the title is \"$(title)\", expected \"$1\""
}
# paused_at: the tick the title says the run is paused at (waits for it).
paused_at() {
  local t
  for _ in $(seq 100); do
    t=$(title)
    # (the number alone: a passing note may follow it)
    case "$t" in *"paused at tick "*) t=${t##*paused at tick }; echo "${t%% *}"; return ;; esac
    sleep 0.05
  done
  fail "the title \"$t\" does not say the run is paused"
}
# still_paused_at N WHAT: half a second later the run is still paused at N.
still_paused_at() {
  sleep 0.5
  [ "$(paused_at)" = "$1" ] || fail "$2: the run went on (\"$(title)\")"
}
# no_keys_in REPLAY: the saved replay has no key.
no_keys_in() {
  [ -s "$work/run/$1" ] || fail "no replay saved: $(cat "$work/err")"
  grep -q '^keys ..*' "$work/run/$1" && fail "keys reached the program: $(grep '^keys' "$work/run/$1")"
  return 0
}

# While paused the status stands in the picture's top left corner; at
# --scale=1 within the top 24 lines.
band=--except=0,0,320,24

case "$mode" in
  leak)
    start_xvfb 1280x1024
    # pointcloud's animation ends on any key, and the run with it.
    start pointcloud --scale=1 --seed=1 --save-replay=leak.replay
    sleep 1
    speed_keys=()
    for _ in $(seq 16); do speed_keys+=(ctrl+minus ctrl+plus ctrl+equal ctrl+0); done
    # As fast as xdotool types, and with the delay people type at.
    key --delay 0 "${speed_keys[@]}"
    key --delay 12 "${speed_keys[@]}"
    sleep 0.5
    kill -0 "$pid" 2>/dev/null || fail "the run ended while running: a speed key reached the program"
    title_is pointcloud
    key ctrl+minus
    title_is "pointcloud - speed 0.5x"
    key Pause
    n=$(paused_at)
    key --delay 0 "${speed_keys[@]}" ctrl+minus
    key --delay 12 "${speed_keys[@]}" ctrl+minus
    title_is "pointcloud - speed 0.5x, paused at tick $n"
    still_paused_at "$n" "the speed keys while paused"
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    [ "$rc" = 255 ] || fail "closed: exit code $rc, expected 255"
    no_keys_in leak.replay
    note "$((${#speed_keys[@]} * 4 + 3)) speed key presses, none reached the program"
    ;;
  pause)
    start_xvfb 1280x1024
    start plasmascroll --scale=1 --seed=1 --save-replay=pause.replay
    sleep 1
    for pause_key in ctrl+s Pause; do
      key "$pause_key"
      n=$(paused_at)
      still_paused_at "$n" "$pause_key"
      key "$pause_key"
      title_is plasmascroll
      note "$pause_key paused at $n and went on"
    done
    sleep 0.3
    key Pause
    n=$(paused_at)
    key Delete
    still_paused_at "$n" Delete
    key F1
    still_paused_at "$n" F1
    key Escape
    still_paused_at "$n" "Esc closing the help"
    key x
    title_is plasmascroll
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    [ "$rc" = 255 ] || fail "closed: exit code $rc, expected 255"
    no_keys_in pause.replay
    note "Delete, F1 and Esc while paused were the host's; x went on, not queued"
    ;;
  overlay)
    start_xvfb 1280x1024
    mkdir -p "$work/shots"
    (cd "$work/run" && "$bin_dir/plasmascroll/plasmascroll" --display=none --seed=1 --stop=201 \
      --shot=200:"$work/shots/200.png" 2>"$work/err.headless") || fail "headless: $(cat "$work/err.headless")"
    start plasmascroll --scale=1 --seed=1 --pause-at=200 --capture-dir="$work/cap"
    [ "$(paused_at)" = 200 ] || fail "--pause-at=200: paused at $(paused_at)"
    sleep 0.3
    "$xwin" capture "$wid" "$work/status.png" || fail "capture failed"
    "$compare" "$work/status.png" "$work/shots/200.png" >/dev/null 2>&1 &&
      fail "paused: the window shows no status over the picture"
    "$compare" $band "$work/status.png" "$work/shots/200.png" >/dev/null ||
      fail "paused: the window differs from the headless shot outside its status"
    # The screenshot key takes the picture, not the window.
    key ctrl+F5
    for _ in $(seq 100); do compgen -G "$work/cap/plasmascroll-*-001.png" >/dev/null && break; sleep 0.05; done
    sleep 0.2
    cmp -s "$work"/cap/plasmascroll-*-001.png "$work/shots/200.png" ||
      fail "the screenshot while the status shows is not the headless shot"
    key F1
    sleep 0.3
    "$xwin" capture "$wid" "$work/help.png" || fail "capture failed"
    "$compare" $band "$work/help.png" "$work/shots/200.png" >/dev/null 2>&1 &&
      fail "F1 while paused: no help over the picture"
    # A help's band: the status heads it, the corner shows the picture.
    "$compare" --except=20,0,280,240 "$work/help.png" "$work/shots/200.png" >/dev/null ||
      fail "F1 while paused: the help reaches beyond the middle of the picture"
    key Escape
    sleep 0.3
    "$xwin" capture "$wid" "$work/closed.png" || fail "capture failed"
    cmp -s "$work/closed.png" "$work/status.png" ||
      fail "Esc: the window is not as before the help (its picture not restored?)"
    # (the title tells of the screenshot for a while)
    case "$(title)" in *"paused at tick 200"*) ;; *) fail "the help's keys ended the pause: \"$(title)\"" ;; esac
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    note "paused at 200: status and help over the picture, the rest and the screenshot its headless shot"
    ;;
  linger)
    start_xvfb 1280x1024
    start glowblobs --scale=1 --seed=1
    # The status box's edge at --scale=1: its top row at y 4, its left
    # column at x 4 (a grey no picture of glowblobs has in all three).
    edge() { echo "$("$xwin" pixel "$wid" 20 4)$("$xwin" pixel "$wid" 60 4)$("$xwin" pixel "$wid" 4 12)"; }
    box=686868686868686868
    sleep 1
    [ "$(edge)" != $box ] || fail "running: the status stands before any key"
    key ctrl+0
    sleep 0.4
    [ "$(edge)" = $box ] || fail "running: no status after a speed key ($(edge))"
    sleep 3.2
    [ "$(edge)" != $box ] || fail "running: the status stands 3.6 s after the speed key"
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    note "a speed key showed the status while running, gone 3.6 s later"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo PASS
