#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The study view in a real window under a private Xvfb, for each program:
# started with --study and paused, the picture beside the panel is the
# headless shot of the tick pixel for pixel; a step moves both on; F3 shows
# the tick's writes instead and F3 again the picture; F2 takes the panel
# away (the window the picture's alone again) and brings it back.
# STUDY_SHOTS=DIR keeps each program's study view there as a PNG.
#
#   study_test.sh BIN_DIR XWIN COMPARE DATA_DIR LSAN_SUPP
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
bin_dir=$(cd "$1" && pwd) xwin=$2 compare=$3 data=$4 supp=$5
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/study.XXXXXX")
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
start_xvfb 1920x1080

key() { "$xwin" focus "$wid" && xdotool key --delay 30 "$@"; }

paused_at() {
  local title
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$wid" 2>/dev/null)
    case "$title" in *"paused at tick "*) echo "${title##*paused at tick }"; return ;; esac
    sleep 0.05
  done
  fail "the title \"$title\" does not say the run is paused"
}

# size_is WxH: waits for the window to take that size.
size_is() {
  local size
  for _ in $(seq 60); do
    size=$("$xwin" size "$wid")
    [ "$size" = "$1" ] && return
    sleep 0.05
  done
  fail "$program: the window is $size, expected $1"
}

# shows TICK PANEL: the window's picture (beside a panel PANEL wide) is the
# headless shot of TICK, but for the status the window draws over its top
# left corner while paused (at --scale=2 within its top 80 lines, the
# picture standing 180 lines down in the taller window).
shows() {
  sleep 0.3
  "$xwin" capture "$wid" "$work/window.png" || fail "capture failed"
  "$compare" --scaling=integer --panel="$2" --except=0,180,640,80 "$work/window.png" "$work/shots/$program-$1.png" \
    >/dev/null || fail "$program: the picture beside the panel is not the headless shot of tick $1"
}

for case in pointcloud:250 plasmascroll:150 glowblobs:300; do
  program=${case%%:*} tick=${case##*:}
  mkdir -p "$work/shots"
  (cd "$work/run" && "$bin_dir/$program/$program" --display=none --seed=5 --stop=$((tick + 2)) \
    --shot="$tick:$work/shots/$program-$tick.png" \
    --shot="$((tick + 1)):$work/shots/$program-$((tick + 1)).png") 2>"$work/err.headless" ||
    fail "$program: the headless shots"
  (cd "$work/run" && exec "$bin_dir/$program/$program" --mute --seed=5 --study --scale=2 \
    --scaling=integer --pause-at="$tick" >"$work/out.$program" 2>"$work/err.$program") &
  pid=$!
  wid=$("$xwin" wait "$program" 10) || fail "$program: no window"
  [ "$(paused_at)" = "$tick" ] || fail "$program: not paused at $tick"
  size_is 1600x840
  shows "$tick" 960
  if [ -n "${STUDY_SHOTS:-}" ]; then
    xdotool mousemove --window "$wid" 330 400
    sleep 0.4
    key Right
    sleep 0.4
    mkdir -p "$STUDY_SHOTS"
    "$xwin" capture "$wid" "$STUDY_SHOTS/window-$program.png"
    key F3
    sleep 0.4
    "$xwin" capture "$wid" "$STUDY_SHOTS/window-$program-written.png"
    key F3
    key Left
  fi
  key Right
  [ "$(paused_at)" = $((tick + 1)) ] || fail "$program: Right did not step"
  shows $((tick + 1)) 960
  # The tick's writes over a dimmed picture are not the picture.
  key F3
  sleep 0.3
  "$xwin" capture "$wid" "$work/written.png"
  "$compare" --scaling=integer --panel=960 --except=0,180,640,80 "$work/written.png" \
    "$work/shots/$program-$((tick + 1)).png" >/dev/null 2>&1 &&
    fail "$program: F3 does not show the pixels the tick wrote"
  key F3
  shows $((tick + 1)) 960
  key F2
  size_is 640x840
  shows $((tick + 1)) 0
  key F2
  size_is 1600x840
  shows $((tick + 1)) 960
  "$xwin" close "$wid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  wait "$pid"
  rc=$?
  pid=
  [ "$rc" = 255 ] || fail "$program: closed, exit code $rc"
  note "$program: the study view at $tick and $((tick + 1)), F3 and F2, the picture exact"
done
