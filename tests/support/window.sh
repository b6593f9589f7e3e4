# SPDX-License-Identifier: MIT
# The window tests' common steps, sourced after harness.sh with supp (the
# leak checker's suppressions) and xwin set: a test without Xvfb or xdotool
# is skipped (77), start_xvfb comes with it, and the helpers below act on
# the program pid and its window wid. stop_all stops both; a test that
# starts more defines its own, calling stop_window.
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (Debian package xvfb)"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed (Debian package xdotool)"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
pid=
wid=
xvfb=

# (a stopped server is let go on first, or it would not end)
stop_window() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill -CONT "$xvfb" 2>/dev/null
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  fi
  return 0
}
stop_all() { stop_window; }

# find_window PROGRAM WHAT: waits (30 s at most) for a window whose title
# starts with PROGRAM (it may say more); sets wid.
find_window() {
  wid=
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1)
    [ -n "$wid" ] && return
    sleep 0.1
  done
  fail "${2:-}no window titled $1"
}

# ended SECONDS: waits up to SECONDS for the program to end; sets rc and
# took (seconds from the call). Fails when it does not end.
ended() {
  local limit=$1 start
  start=$(now)
  while kill -0 "$pid" 2>/dev/null; do
    awk -v n="$(now)" -v s="$start" -v l="$limit" 'BEGIN { exit !(n - s > l) }' &&
      fail "still running $limit s later (state $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null))"
    sleep 0.01
  done
  took=$(since "$start")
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
source "$(dirname "${BASH_SOURCE[0]}")/title.sh"
# size_is WxH WHAT: waits for the window to take that size.
size_is() {
  local size
  for _ in $(seq 60); do
    size=$("$xwin" size "$wid")
    [ "$size" = "$1" ] && return
    sleep 0.05
  done
  fail "$2: the window is $size, expected $1"
}
