#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A program in a real window under a private Xvfb, driven as a user would:
# keys through the X test extension (xdotool), the window's pixels compared
# with the headless shots of the same states, the exit codes, the window
# closed through the window manager's protocol.
#
#   window_test.sh PROGRAM|no-display BINARY XWIN COMPARE DATA_DIR LSAN_SUPP
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
name=$1 bin=$2 xwin=$3 compare=$4 data=$5 supp=$6
# Retrace ticks a second, as the build writes it (the program is BUILD/NAME/NAME).
hz=$(cat "$(dirname "$(dirname "$bin")")/retrace_hz.txt")
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/window_${name}.XXXXXX")
pids=()
xvfb=

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
}

mkdir -p "$work/run"
cp "$data"/* "$work/run/" 2>/dev/null

if [ "$name" = no-display ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY "$bin" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = 69 ] || fail "without a display: exit $rc, expected 69"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "without a display: expected one line, got: $(cat "$work/err")"
  grep -q -- "--display=none" "$work/err" || fail "the message does not say how to run headless: $(cat "$work/err")"
  note "no display: exit 69, $(cat "$work/err")"
  # A display that is not there: the same, never an invisible window.
  env -u WAYLAND_DISPLAY DISPLAY=:1999 timeout 20 "$bin" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = 69 ] || fail "with a display that is not there: exit $rc, expected 69"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "with a display that is not there: $(cat "$work/err")"
  note "absent display: exit 69, $(cat "$work/err")"
  # The terminal display asked for without a terminal: the same.
  "$bin" --display=terminal </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" = 69 ] || fail "--display=terminal without a terminal: exit $rc, expected 69"
  grep -q -- "--display=none" "$work/err" || fail "--display=terminal without a terminal: $(cat "$work/err")"
  note "no terminal: exit 69, $(cat "$work/err")"
  exit 0
fi

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (Debian package xvfb)"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed (Debian package xdotool)"; exit 77; }

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/xvfb.sh"
start_xvfb 1600x1200

# start_window LABEL ARGS...: runs the program in a window; sets pid, wid,
# spawned (time of the start), mapped (time the window appeared) and held.
start_window() {
  local label=$1
  shift
  spawned=$(now)
  # The time this script has held the program stopped: the program leaves it
  # out of its clock, so every later check of this window counts it.
  held=0
  (cd "$work/run" && exec "$bin" --mute "$@" >"$work/out.$label" 2>"$work/err.$label") &
  # (a variable set on the call, such as DEMOLIB_PRESENT, reaches the program)
  pid=$!
  pids+=("$pid")
  wid=$("$xwin" wait "$name" 30) || fail "$label: no window titled $name"
  mapped=$(now)
}

# finish LABEL EXPECTED: waits for the program's exit and checks its code.
finish() {
  local label=$1 expected=$2 rc
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && fail "$label: the program did not exit"
  wait "$pid"
  rc=$?
  [ "$rc" = "$expected" ] || fail "$label: exit code $rc, expected $expected"
  "$xwin" gone "$wid" 5 || fail "$label: the window is still there after the exit"
}

headless() { (cd "$work/run" && "$bin" --display=none "$@" >/dev/null 2>"$work/err.headless") || true; }

# A picture of the animation: the stopped program's window equals the
# headless shot of one of the ticks it can have reached (lag: how many
# ticks it may be behind the clock; software GL under load falls behind).
# The time it is stopped for each capture is left out of its clock.
check_animation() {
  local label=$1 square=$2
  shift 2
  sleep 1.5
  local attempt captured from to shots=() t stopped
  for attempt in 1 2 3; do
    stopped=$(now)
    kill -STOP "$pid"
    sleep 0.1
    captured=$(now)
    "$xwin" capture "$wid" "$work/frame.png" || fail "$label: capture failed"
    kill -CONT "$pid"
    from=$(awk -v c="$captured" -v m="$mapped" -v h="$held" -v l="${lag:-40}" -v r="$hz" 'BEGIN { t = int(r * (c - m - h)) - l; print (t < 1 ? 1 : t) }')
    to=$(awk -v c="$captured" -v s="$spawned" -v h="$held" -v r="$hz" 'BEGIN { print int(r * (c - s - h)) + 3 }')
    held=$(awk -v h="$held" -v s="$stopped" -v n="$(now)" 'BEGIN { print h + n - s }')
    rm -rf "$work/shots" && mkdir -p "$work/shots"
    local args=()
    for ((t = from; t <= to; ++t)); do args+=("--shot=$t:$work/shots/$t.png"); done
    headless "$@" "--keys=$((to + 1)):space" "${args[@]}"
    if match=$("$compare" $square "$work/frame.png" "$work"/shots/*.png); then
      note "$label: the window showed tick $(basename "$match" .png) (searched $from..$to)"
      return 0
    fi
    sleep 0.3
  done
  fail "$label: the window matched no headless shot of ticks $from..$to"
}

# The end screen: the window comes to show exactly the headless end shot.
check_end_screen() {
  local label=$1 square=$2 seconds=$3
  shift 3
  headless "$@" "--shot=end:$work/end.png" "--shot=end:$work/end.txt"
  [ -s "$work/end.png" ] || fail "$label: no headless end shot"
  local start
  start=$(now)
  while awk -v n="$(now)" -v s="$start" -v l="$seconds" 'BEGIN { exit !(n - s < l) }'; do
    kill -0 "$pid" 2>/dev/null || fail "$label: the program ended before its end screen was seen"
    "$xwin" capture "$wid" "$work/last.png" || fail "$label: capture failed"
    if "$compare" $square "$work/last.png" "$work/end.png" >/dev/null 2>"$work/compare.log"; then
      note "$label: the window shows the headless end screen after $(awk -v n="$(now)" -v s="$start" 'BEGIN { printf "%.1f", n - s }') s"
      return 0
    fi
    sleep 0.5
  done
  fail "$label: the window never showed the end screen: $(cat "$work/compare.log")"
}

key() { "$xwin" focus "$wid" && xdotool key --delay 30 "$@"; }

# Comparison flags: sharp scaling (8-bit weights: within 2 of the exact
# filter in each channel) and whole factors (exact).
sharp="--scaling=sharp --tolerance=2"
integer="--scaling=integer"
square=
case "$name" in
  pointcloud)
    # Sharp scaling by default: 200 lines over 960 rows, each the same
    # height, only the seams blended (the comparison models the filter).
    start_window default --seed=1
    size=$("$xwin" size "$wid")
    [ "$size" = 1280x960 ] || fail "default window size $size on a 1600x1200 desktop, expected 1280x960"
    # Its own icon, 64 pixels, the margin transparent.
    icon=$("$xwin" icon "$wid")
    [[ $icon =~ ^64x64\ opaque=([0-9]+)$ ]] && ((BASH_REMATCH[1] > 0 && BASH_REMATCH[1] < 4096)) ||
      fail "the window's icon is \"$icon\", not 64x64 with a transparent margin"
    check_animation animation "$sharp" --seed=1
    key a
    check_end_screen "end screen" "$sharp" 60 --seed=1 --keys=1:a
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "exited before the last key read"
    key space
    finish "key after the end screen" 0

    start_window ctrl-break --scale=2
    sleep 0.5
    key ctrl+Pause
    finish "Ctrl+Pause" 255
    grep -q '\^C' "$work/err.ctrl-break" || fail "Ctrl+Pause: no ^C"

    # The GPU path (here SDL's GL renderer on a software rasterizer), at
    # whole factors where its sampling and the framebuffer's agree exactly.
    # The GL driver is unloaded before exit, so a leak check cannot tell
    # whose its blocks are: none here.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" DEMOLIB_PRESENT=renderer \
      start_window renderer --scale=2 --square-pixels --seed=1
    lag=1000 check_animation "renderer path" --square-pixels --seed=1
    "$xwin" close "$wid" || fail "close: the window is gone already"
    finish "window closed" 255
    # And sharp through the renderer: the enlargement in a texture of its
    # own, filtered linearly by GL (its weights are rounded its own way).
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" DEMOLIB_PRESENT=renderer \
      start_window renderer-sharp --scale=3 --seed=1
    lag=1000 check_animation "renderer path, sharp" "--scaling=sharp --tolerance=4" --seed=1
    "$xwin" close "$wid" || fail "close: the window is gone already"
    finish "window closed" 255

    start_window sigterm --scale=2
    sleep 0.5
    kill -TERM "$pid"
    finish "SIGTERM" 255

    # With standard output a terminal the last screen is printed there. F1
    # has no character: every line gets one flight step, and the last key
    # read gets F1's scan code at once.
    command -v script >/dev/null || { echo "SKIP: no script(1) for the terminal check"; exit 0; }
    headless --keys=1:f1 "--shot=end:$work/f1.txt"
    (cd "$work/run" && script -qefc "'$bin' --mute --scale=1 --keys=20:f1" /dev/null \
      </dev/null >"$work/tty.out" 2>"$work/err.tty") || fail "under a terminal: exit $?"
    # The shot's 25 text lines without trailing blanks, against what the
    # terminal got (CR LF line ends), blank lines at the end left out.
    head -25 "$work/f1.txt" | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/f1.want"
    tr -d '\r' <"$work/tty.out" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$work/f1.got"
    diff "$work/f1.want" "$work/f1.got" >"$work/f1.diff" ||
      fail "the text printed to the terminal is not the end screen: $(cat "$work/f1.diff")"
    note "the terminal got the end screen"
    ;;
  plasmascroll)
    # Whole factors only: the block mode and the text nearest neighbour.
    start_window run --scale=3 --scaling=integer --seed=1
    [ "$("$xwin" size "$wid")" = 960x720 ] || fail "--scale=3 gave $("$xwin" size "$wid")"
    check_animation animation "$integer" --seed=1
    key space
    check_end_screen "end screen" "$integer" 90 --seed=1 --keys=1:space
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "the window did not stay up after the program's end"
    # Resized to another shape: the same screen, letterboxed.
    xdotool windowsize "$wid" 1100 500
    sleep 0.5
    [ "$("$xwin" size "$wid")" = 1100x500 ] || fail "resize: the window is $("$xwin" size "$wid")"
    check_end_screen "end screen at 1100x500" "$integer" 10 --seed=1 --keys=1:space
    key x
    finish "key after the end" 0

    # Sharp: the block mode at a fullscreen-like 1440x1080 and at an odd
    # size, then the end screen's 9-dot cells at both.
    start_window sharp --scale=3 --seed=1
    xdotool windowmove "$wid" 0 0 windowsize "$wid" 1440 1080
    sleep 0.5
    [ "$("$xwin" size "$wid")" = 1440x1080 ] || fail "resize: the window is $("$xwin" size "$wid")"
    check_animation "animation at 1440x1080" "$sharp" --seed=1
    xdotool windowsize "$wid" 1001 701
    sleep 0.5
    check_animation "animation at 1001x701" "$sharp" --seed=1
    key space
    check_end_screen "end screen at 1001x701" "$sharp" 90 --seed=1 --keys=1:space
    xdotool windowsize "$wid" 1440 1080
    sleep 0.5
    check_end_screen "end screen at 1440x1080" "$sharp" 10 --seed=1 --keys=1:space
    key x
    finish "key after the end" 0

    start_window close --scale=2
    sleep 0.5
    "$xwin" close "$wid" || fail "close: the window is gone already"
    finish "window closed" 255
    ;;
  glowblobs)
    square="--square-pixels --scaling=integer"
    start_window run --scale=2 --square-pixels --scaling=integer --seed=1
    [ "$("$xwin" size "$wid")" = 640x400 ] || fail "--scale=2 --square-pixels gave $("$xwin" size "$wid")"
    check_animation animation "$square" --seed=1
    key space
    check_end_screen "end screen" "$square" 90 --seed=1 --keys=1:space
    sleep 1.5
    kill -0 "$pid" 2>/dev/null || fail "the window did not stay up after the program's end"
    "$xwin" close "$wid" || fail "close: the window is gone already"
    finish "window closed at the end screen" 255

    # Sharp at the default size: the small squares are sent as the
    # rectangles that changed; what is left on the screen must still be
    # the whole picture.
    start_window sharp --seed=1
    check_animation "animation, sharp" "$sharp" --seed=1
    check_animation "animation, sharp, later" "$sharp" --seed=1
    key space
    check_end_screen "end screen, sharp" "$sharp" 90 --seed=1 --keys=1:space
    "$xwin" close "$wid" || fail "close: the window is gone already"
    finish "window closed at the end screen" 255
    ;;
  *)
    # A demo without checks of its own here: its window shows what the
    # headless run draws, and closing it ends the run.
    start_window run --seed=1
    check_animation animation "$sharp" --seed=1
    "$xwin" close "$wid" || fail "close: the window is gone already"
    finish "window closed" 255
    ;;
esac
echo "PASS"
