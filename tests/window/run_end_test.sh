#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How a window run ends, and stops, under a private Xvfb:
#   lost RUNS   the X server killed mid-run (with and without a SIGTERM just
#               before, with varied timing), RUNS times: every run ends
#               within the shutdown bound with the documented code
#   blocked     the X server stopped, so that presentation never returns:
#               SIGTERM ends the run through the watchdog, without spinning;
#               a second SIGTERM ends it at once
#   pause       the Pause key stops the picture, the next key goes on from
#               where it stopped (not queued, the clock skipping the pause)
#   pause-sound the sound device falls silent while paused
#   error       a run-time error's cause stands in the window's title
#   destroyed   another client destroys the window: SIGTERM still ends the
#               run with 255, the errors of the teardown ignored, not the X
#               library's exit with 1
#
#   run_end_test.sh MODE BIN_DIR XWIN COMPARE DATA_DIR LSAN_SUPP [RUNS]
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
mode=$1 bin_dir=$(cd "$2" && pwd) xwin=$3 compare=$4 data=$5 supp=$6 runs=${7:-24}
hz=$(cat "$bin_dir/retrace_hz.txt")  # retrace ticks a second
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/run_end_${mode}.XXXXXX")
pid=
xvfb=

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill -CONT "$xvfb" 2>/dev/null
    kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  fi
}

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (Debian package xvfb)"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed (Debian package xdotool)"; exit 77; }

mkdir -p "$work/run"
cp "$data"/* "$work/run/" 2>/dev/null
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/xvfb.sh"

stop_xvfb() {
  [ -n "$xvfb" ] || return
  kill -CONT "$xvfb" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
}

# start_sounding PROGRAM ARGS...: the same with the sound device.
start_sounding() {
  local program=$1
  shift
  (cd "$work/run" && exec "$bin_dir/$program/$program" "$@" >"$work/out.sound" 2>"$work/err.sound") &
  pid=$!
  wid=$("$xwin" wait "$program" 30) || fail "no window titled $program"
}

# start PROGRAM LABEL ARGS...: the program in a window; sets pid and wid.
start() {
  local program=$1 label=$2
  shift 2
  (cd "$work/run" && exec "$bin_dir/$program/$program" --mute "$@" >"$work/out.$label" 2>"$work/err.$label") &
  pid=$!
  wid=$("$xwin" wait "$program" 30) || fail "$label: no window titled $program"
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

# CPU ticks (1/100 s) the program has used.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

key() { "$xwin" focus "$wid" && xdotool key --delay 30 "$@"; }

case "$mode" in
  lost)
    programs=(plasmascroll glowblobs pointcloud)
    worst=0 watchdog=0 interrupted=0
    for ((i = 0; i < runs; ++i)); do
      program=${programs[i % 3]}
      variant=$(((i / 3) % 4))
      start_xvfb 1280x1024
      start "$program" "lost$i" --scale=$((1 + i % 3))
      # A write into the lost server's socket must fail, not end the run by
      # SIGPIPE (a race the runs below meet only now and then).
      if [ "$i" = 0 ]; then
        ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status")
        (((16#$ignored >> 12) & 1)) || fail "SIGPIPE is not ignored: a write to a lost server would end the run"
      fi
      # Somewhere in the first second and a half of the animation.
      sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.05 + r % 1450 / 1000 }')"
      # (the shell's notice of the killed server goes to /dev/null)
      {
        case $variant in
          0) kill -TERM "$xvfb" ;;
          1) kill -KILL "$xvfb" ;;
          2) kill -TERM "$pid" && kill -TERM "$xvfb" ;;
          3) kill -TERM "$pid" && sleep "0.0$((RANDOM % 5))" && kill -KILL "$xvfb" ;;
        esac
        ended 5
        wait "$xvfb"
      } 2>/dev/null
      xvfb=
      label="run $i ($program, $(case $variant in 0) echo "server ended" ;; 1) echo "server killed" ;;
        2) echo "SIGTERM, server ended" ;; 3) echo "SIGTERM, server killed" ;; esac))"
      if [ "$variant" -le 1 ]; then
        [ "$rc" = 74 ] || fail "$label: exit code $rc, expected 74"
        grep -qx "$program: the connection to the X server was lost" "$work/err.lost$i" ||
          fail "$label: no line naming the cause"
      else
        # The request came first; the loss may still be seen first.
        [ "$rc" = 255 ] || [ "$rc" = 74 ] || fail "$label: exit code $rc, expected 255 or 74"
        [ "$rc" = 255 ] && interrupted=$((interrupted + 1))
      fi
      grep -q "did not end within" "$work/err.lost$i" && watchdog=$((watchdog + 1))
      awk -v t="$took" 'BEGIN { exit !(t > 2.5) }' && fail "$label: took $took s to end"
      worst=$(awk -v a="$worst" -v b="$took" 'BEGIN { print (b > a ? b : a) }')
    done
    note "$runs runs ended in at most $worst s; $interrupted of the SIGTERM runs with 255; the watchdog ended $watchdog"
    ;;
  blocked)
    start_xvfb 1280x1024
    start plasmascroll blocked --scale=2
    sleep 1
    # A stopped server never answers: the next presentation waits for ever.
    kill -STOP "$xvfb"
    sleep 0.5
    before=$(cpu_ticks "$pid")
    kill -TERM "$pid"
    ended 5
    [ "$rc" = 255 ] || fail "stuck in presentation, SIGTERM: exit code $rc, expected 255"
    awk -v t="$took" 'BEGIN { exit !(t >= 1.8 && t <= 2.6) }' ||
      fail "stuck in presentation, SIGTERM: ended after $took s, expected the watchdog's 2 s"
    grep -q "plasmascroll: the run did not end within 2 seconds; stopped" "$work/err.blocked" ||
      fail "stuck in presentation: no line from the watchdog"
    note "stuck in presentation: SIGTERM ended the run after $took s with 255"
    stop_xvfb

    # The CPU while waiting: a run stuck on a server that is there but
    # does not answer sleeps.
    start_xvfb 1280x1024
    start glowblobs blocked2 --scale=2
    sleep 1
    kill -STOP "$xvfb"
    sleep 0.3
    before=$(cpu_ticks "$pid")
    sleep 1
    used=$(($(cpu_ticks "$pid") - before))
    [ "$used" -le 10 ] || fail "stuck in presentation: used $used/100 s of CPU in a second"
    kill -TERM "$pid"
    sleep 0.3
    kill -TERM "$pid"
    ended 5
    [ "$rc" = 255 ] || fail "second SIGTERM: exit code $rc, expected 255"
    awk -v t="$took" 'BEGIN { exit !(t < 1) }' || fail "second SIGTERM: ended $took s after the first"
    note "stuck in presentation: $used/100 s of CPU in a second; a second SIGTERM ended the run $took s after the first"
    stop_xvfb
    ;;
  pause)
    start_xvfb 1280x1024
    spawned=$(now)
    start plasmascroll pause --scale=1 --seed=1
    sleep 1
    key Pause
    paused=$(now)
    sleep 0.3
    "$xwin" capture "$wid" "$work/paused1.png" || fail "capture failed"
    sleep 1.5
    "$xwin" capture "$wid" "$work/paused2.png" || fail "capture failed"
    cmp -s "$work/paused1.png" "$work/paused2.png" || fail "the picture moved while paused"
    key x
    resumed=$(now)
    sleep 0.5
    "$xwin" capture "$wid" "$work/resumed.png" || fail "capture failed"
    cmp -s "$work/paused2.png" "$work/resumed.png" && fail "the picture stands after the resuming key"
    # Stopped and compared with the headless shots: a tick of the animation
    # (the key was not queued: it would have ended it), as far in as the
    # time the run was not paused.
    kill -STOP "$pid"
    sleep 0.1
    captured=$(now)
    "$xwin" capture "$wid" "$work/frame.png" || fail "capture failed"
    kill -CONT "$pid"
    pause_s=$(awk -v r="$resumed" -v p="$paused" 'BEGIN { print r - p }')
    from=$(awk -v c="$captured" -v s="$spawned" -v p="$pause_s" -v r="$hz" 'BEGIN { t = int(r * (c - s - p)) - 80; print (t < 1 ? 1 : t) }')
    to=$(awk -v c="$captured" -v s="$spawned" -v p="$pause_s" -v r="$hz" 'BEGIN { print int(r * (c - s - p)) + 10 }')
    mkdir -p "$work/shots"
    args=()
    for ((t = from; t <= to; ++t)); do args+=("--shot=$t:$work/shots/$t.png"); done
    (cd "$work/run" && "$bin_dir/plasmascroll/plasmascroll" --display=none --seed=1 "--keys=$((to + 1)):space" "${args[@]}" 2>"$work/err.headless")
    match=$("$compare" "$work/frame.png" "$work"/shots/*.png) ||
      fail "after the pause the window matched no tick of $from..$to (the pause, ${pause_s}s, not skipped?)"
    note "paused for ${pause_s}s: the picture stood; then went on at tick $(basename "$match" .png) (searched $from..$to)"
    "$xwin" close "$wid" || fail "close: the window is gone already"
    ended 5
    [ "$rc" = 255 ] || fail "closed after the pause: exit code $rc, expected 255"
    ;;
  pause-sound)
    # The sound device as a file (SDL's disk driver, written in real time):
    # the end screen's clicks stop while paused and go on after.
    start_xvfb 1280x1024
    raw=$work/device.raw
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$raw start_sounding pointcloud --scale=1 --keys=1:a
    samples() { echo $(($(stat -c %s "$raw") / 2)); }
    # Samples from FROM to TO that are not silent.
    sounding() { od -An -t d2 -v -j $((2 * $1)) -N $((2 * ($2 - $1))) "$raw" | awk '{ for (i = 1; i <= NF; ++i) if ($i != 0) ++n } END { print n + 0 }'; }
    sleep 2
    before=$(samples)
    key Pause
    sleep 0.3  # the sound's latency
    paused=$(samples)
    sleep 1.5
    resumed=$(samples)
    key x
    sleep 1.5
    after=$(samples)
    [ "$(sounding 0 "$before")" -gt 0 ] || fail "no clicks before the pause"
    quiet=$(sounding "$paused" "$resumed")
    [ "$quiet" = 0 ] || fail "$quiet samples sounded while paused"
    [ "$(sounding $((resumed + 9600)) "$after")" -gt 0 ] || fail "no clicks after the pause"
    note "clicks before the pause, $(((resumed - paused) / 48)) ms of silence in it, clicks after"
    "$xwin" close "$wid" || fail "close: the window is gone already"
    ended 5
    [ "$rc" = 255 ] || fail "closed: exit code $rc, expected 255"
    ;;
  error)
    mkdir -p "$work/empty"
    start_xvfb 1280x1024
    (cd "$work/empty" && exec "$bin_dir/pointcloud/pointcloud" --mute --scale=1 >"$work/out.error" 2>"$work/err.error") &
    pid=$!
    # The title may change before the window is found.
    wid=
    for _ in $(seq 100); do
      wid=$(xdotool search --onlyvisible --name "^pointcloud" 2>/dev/null | head -1)
      [ -n "$wid" ] && break
      kill -0 "$pid" 2>/dev/null || fail "the program ended without a window"
      sleep 0.1
    done
    [ -n "$wid" ] || fail "no window"
    title=
    for _ in $(seq 100); do
      title=$(xdotool getwindowname "$wid" 2>/dev/null)
      [ "$title" != pointcloud ] && break
      sleep 0.1
    done
    # The program's name and the cause, as standard error's first line has
    # them.
    case "$title" in
      "pointcloud: cannot open POINTS1.DAT: No such file or directory"*) ;;
      *) fail "the window's title is \"$title\"" ;;
    esac
    [ "$title" = "$(head -1 "$work/err.error")" ] || fail "the title \"$title\" is not the cause's line"
    note "the title: $title"
    kill -0 "$pid" 2>/dev/null || fail "the window did not stay up with the error"
    key space
    ended 10
    [ "$rc" = 2 ] || fail "key after the error: exit code $rc, expected 2"
    ;;
  destroyed)
    start_xvfb 1280x1024
    start glowblobs destroyed --scale=1
    sleep 0.5
    xdotool windowclose "$wid" || fail "xdotool could not destroy the window"
    sleep 0.5
    kill -TERM "$pid"
    ended 5
    [ "$rc" = 255 ] || fail "window destroyed, then SIGTERM: exit code $rc, expected 255"
    grep -q "X Error of failed request" "$work/err.destroyed" &&
      fail "the X library's handler reported an error: $(head -3 "$work/err.destroyed")"
    note "window destroyed by another client, then SIGTERM: 255; $(head -1 "$work/err.destroyed")"
    # Destroyed and left alone: the run ends by itself, as when closed.
    start glowblobs destroyed-alone --scale=1
    sleep 0.5
    xdotool windowclose "$wid" || fail "xdotool could not destroy the window"
    ended 5
    [ "$rc" = 255 ] || fail "window destroyed: exit code $rc, expected 255"
    grep -q "X Error of failed request\|X error ignored" "$work/err.destroyed-alone" &&
      fail "the window's loss was reported as an error: $(head -3 "$work/err.destroyed-alone")"
    note "window destroyed by another client: the run ended with 255"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo PASS
