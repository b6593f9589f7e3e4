#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A run's timeline in a real window under a private Xvfb, keys sent by
# xdotool as a user presses them:
#   replay  a window run saved with --save-replay and replayed headless ends
#           on the same picture (--shot=end), whether the program ended it or
#           the window was closed
#   seek    paused, stepped a tick and a second forward and back and to the
#           start: the title tells the tick, the window shows what the
#           headless shot of that tick shows; keys after a seek back replace
#           the log's from there
#   held    a seek hours long shows its progress in the title and ends at a
#           close; step keys pressed in a burst add up; a window replay
#           pauses at its last tick, where the steps work
#   speed   --speed and the speed keys: the ticks that pass on the clock in
#           a second, announced in the title; the speaker's clicks stretch
#           with the clock
#
#   timeline_test.sh MODE BIN_DIR XWIN COMPARE DATA_DIR LSAN_SUPP
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
mode=$1 bin_dir=$(cd "$2" && pwd) xwin=$3 compare=$4 data=$5 supp=$6
hz=$(cat "$bin_dir/retrace_hz.txt")  # retrace ticks a second
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/timeline_${mode}.XXXXXX")
pid=
xvfb=

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
pinned=()  # a command prefix that runs the program on the loaded CPU
busy=
stop_all() {
  [ -n "$busy" ] && kill "$busy" 2>/dev/null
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
  (cd "$work/run" && exec "${pinned[@]}" "$bin_dir/$program/$program" --mute "$@" >"$work/out.$label" 2>"$work/err.$label") &
  pid=$!
  # (the title may say more than the name)
  wid=
  for _ in $(seq 300); do
    wid=$(xdotool search --onlyvisible --name "^$program" 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "$label: no window titled $program"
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

# While paused the window draws its status over the picture's top left
# corner (at --scale=1 within its top 24 lines): compared without it.
band=--except=0,0,320,24

# headless PROGRAM LABEL ARGS...: the program headless in the run folder.
headless() {
  local program=$1 label=$2
  shift 2
  (cd "$work/run" && "$bin_dir/$program/$program" --display=none "$@" >"$work/out.$label" 2>"$work/err.$label")
}

# paused_at: the tick the title says the run is paused at (waits for it).
paused_at() {
  local title
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$wid" 2>/dev/null)
    case "$title" in *"paused at tick "*) echo "${title##*paused at tick }"; return ;; esac
    sleep 0.05
  done
  fail "the title \"$title\" does not say the run is paused"
}

# step KEYS EXPECTED: the keys while paused take the run to tick EXPECTED,
# whose headless shot (shots/EXPECTED.png) the window then shows.
step() {
  local keys=$1 expected=$2 at
  key $keys
  for _ in $(seq 100); do
    at=$(paused_at)
    [ "$at" = "$expected" ] && break
    sleep 0.05
  done
  [ "$at" = "$expected" ] || fail "$keys: paused at tick $at, expected $expected"
  sleep 0.2
  "$xwin" capture "$wid" "$work/window.png" || fail "capture failed"
  "$compare" $band "$work/window.png" "$work/shots/$expected.png" >/dev/null ||
    fail "$keys: the window at tick $expected is not the headless shot of it"
}

# saved_and_replayed LABEL PROGRAM ACTION CODE REPLAY_CODE [ARGS...]: a window run
# that ACTION (a function) ends with CODE, saved with --save-replay, and its
# headless replay, which ends with REPLAY_CODE on the same picture (the
# program sees the ticks it sees headless however loaded the machine).
saved_and_replayed() {
  local label=$1 program=$2 action=$3 code=$4 replay_code=$5 replayed
  shift 5
  start "$program" "$label" --scale=1 --save-replay="$label.replay" --shot="end:$label.png" "$@"
  "$action"
  ended 10
  [ "$rc" = "$code" ] || fail "$label: exit code $rc, expected $code"
  headless "$program" "$label-replay" --replay="$label.replay" --shot="end:$label-replay.png"
  replayed=$?
  [ "$replayed" = "$replay_code" ] || fail "$label: the replay ended with $replayed"
  cmp -s "$work/run/$label.png" "$work/run/$label-replay.png" ||
    fail "$label: the replay's end differs from the window run's ($(cat "$work/run/$label.replay"))"
  note "$label: $(tr '\n' ' ' <"$work/run/$label.replay")"
}

case "$mode" in
  seek)
    start_xvfb 1280x1024
    start plasmascroll seek --scale=1 --seed=1 --save-replay=seek.replay --record=seek.mkv
    sleep 2.5
    key Pause
    n=$(paused_at)
    [ "$n" -gt 140 ] || fail "paused at tick $n, 2.5 s in"
    mkdir -p "$work/shots"
    args=()
    for t in 0 1 71 $((n - 71)) $((n - 70)) $((n - 1)) $n $((n + 1)) $((n + 69)); do
      args+=("--shot=$t:$work/shots/$t.png")
    done
    headless plasmascroll shots --seed=1 --stop=$((n + 72)) "${args[@]}"
    # (the run as it went in real time is the headless one, loaded or not)
    sleep 0.2
    "$xwin" capture "$wid" "$work/window.png" || fail "capture failed"
    "$compare" $band "$work/window.png" "$work/shots/$n.png" >/dev/null ||
      fail "paused at tick $n: the window is not its headless shot"
    step Left $((n - 1))
    step Right $n
    step Right $((n + 1))
    step Left $n
    step shift+Left $((n - 70))
    step Left $((n - 71))
    step shift+Right $((n - 1))
    step shift+Right $((n + 69))
    step Home 0
    step Right 1
    note "paused at $n: a tick and a second forward and back, and the start, each the headless shot"

    # Going on: the next key is not queued (it would end the animation).
    step shift+Right 71
    key x
    sleep 1
    title=$(xdotool getwindowname "$wid")
    [ "$title" = plasmascroll ] || fail "after the resuming key the title is \"$title\""
    # A key the program reads, then a step back after it: the run from the
    # start has the key at its tick (which one, the log tells only at the
    # end: the window must match the headless shot for one of the ticks
    # before, not the run without it). Then a seek back before it and a new
    # key, which replaces it.
    sleep 2
    key a
    sleep 0.5
    key Pause
    p=$(paused_at)
    key Left
    [ "$(paused_at)" = $((p - 1)) ] || sleep 0.5
    [ "$(paused_at)" = $((p - 1)) ] || fail "Left from $p: at $(paused_at)"
    sleep 0.2
    "$xwin" capture "$wid" "$work/keyed.png" || fail "capture failed"
    for _ in 1 2 3; do key shift+Left; sleep 0.3; done
    back=$(paused_at)
    [ "$back" = $((p - 211)) ] || fail "a tick and three seconds back from $p: at $back"
    key x
    sleep 0.3
    key q
    sleep 0.3
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    [ "$rc" = 255 ] || fail "closed: exit code $rc"
    keys=$(sed -n 's/^keys //p' "$work/run/seek.replay")
    case "$keys" in
      [0-9]*:q) ;;
      *) fail "the log after a seek back and a new key: \"$keys\", expected just the new key" ;;
    esac
    note "a key after a seek back replaced the log's: $keys"
    # The recording took what was shown, in order: it decodes whole, one
    # frame a tick shown (no more than the ticks the run was not paused,
    # and a frame for each step).
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
      -of csv=p=0 "$work/run/seek.mkv") || fail "the recording does not decode"
    grep -q "missing\|cannot" "$work/err.seek" && fail "the recording: $(cat "$work/err.seek")"
    [ "$frames" -gt 300 ] && [ "$frames" -lt 1200 ] || fail "the recording has $frames frames"
    note "the recording: $frames frames"
    mkdir -p "$work/keyed"
    headless plasmascroll unkeyed --seed=1 --stop=$p --shot=$((p - 1)):"$work/unkeyed.png"
    "$compare" $band "$work/keyed.png" "$work/unkeyed.png" >/dev/null 2>&1 &&
      fail "a step back after a key: the window shows the run without the key"
    # (as the window's run was in real time: the end screen's letters fly
    # at its pace, which a replay of it keeps)
    for ((k = p - 70; k < p - 1; ++k)); do
      printf 'plasmascroll replay 1\nseed 1\nclock real\nkeys %s:a\nlast %s\n' $k $p >"$work/run/keyed.replay"
      headless plasmascroll keyed --replay=keyed.replay --shot=$((p - 1)):"$work/keyed/$k.png"
    done
    match=$("$compare" $band "$work/keyed.png" "$work"/keyed/*.png) ||
      fail "a step back after a key: the window matches no headless shot with the key"
    note "a step back after a key at $(basename "$match" .png) showed the headless shot with it"

    # --pause-at: the run opens paused there, as its shot shows it.
    start plasmascroll pause-at --scale=1 --seed=1 --pause-at=200
    [ "$(paused_at)" = 200 ] || fail "--pause-at=200: paused at $(paused_at)"
    headless plasmascroll shot200 --seed=1 --stop=201 --shot=200:"$work/shots/200.png"
    sleep 0.2
    "$xwin" capture "$wid" "$work/window.png" || fail "capture failed"
    "$compare" $band "$work/window.png" "$work/shots/200.png" >/dev/null ||
      fail "--pause-at=200: the window is not the headless shot of tick 200"
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10
    note "--pause-at=200 opened paused at 200, its headless shot"
    ;;
  held)
    start_xvfb 1280x1024
    # A seek far beyond any run: its progress in the title, and a close
    # (then a Ctrl-Break) ends it within the shutdown bound.
    for how in close break; do
      start plasmascroll "far-$how" --scale=1 --seed=1 --pause-at=1000000000000
      title=
      for _ in $(seq 60); do
        title=$(xdotool getwindowname "$wid" 2>/dev/null)
        case "$title" in *"seeking tick "*" of 1000000000000") break ;; esac
        sleep 0.05
      done
      case "$title" in *"seeking tick "*" of 1000000000000") ;; *) fail "$how: a long seek titled \"$title\"" ;; esac
      t0=$(now)
      if [ "$how" = close ]; then "$xwin" close "$wid"; else key ctrl+Pause; fi
      ended 3
      [ "$rc" = 255 ] || fail "$how during a seek: exit code $rc"
      note "a seek $how: \"$title\", ended in $(awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }') s"
    done

    # Steps pressed faster than a seek back takes (about 0.1 s from tick
    # 40000) add up.
    start plasmascroll burst --scale=1 --seed=1 --pause-at=40000
    [ "$(paused_at)" = 40000 ] || fail "--pause-at=40000: paused at $(paused_at)"
    mkdir -p "$work/shots"
    headless plasmascroll shots --seed=1 --stop=40000 --shot=39992:"$work/shots/39992.png" \
      --shot=39922:"$work/shots/39922.png" --shot=39924:"$work/shots/39924.png"
    step "Left Left Left Left Left Left Left Left" 39992
    step "shift+Left Right Right" 39924
    # The pause key again goes on.
    key Pause
    sleep 0.5
    title=$(xdotool getwindowname "$wid")
    [ "$title" = plasmascroll ] || fail "Pause while paused: the title is \"$title\""
    "$xwin" close "$wid"
    ended 10
    note "eight Left in a burst went back eight ticks; Shift+Left and two Right, 68"

    # A window replay pauses at its last tick; the timeline keys work there.
    printf 'plasmascroll replay 1\nseed 1\nclock real\nkeys 150:a\nlast 300\n' >"$work/run/end.replay"
    headless plasmascroll end-shots --replay=end.replay --shot=299:"$work/shots/299.png" \
      --shot=300:"$work/shots/300.png"
    start plasmascroll replay-end --scale=1 --replay=end.replay
    for _ in $(seq 200); do
      case "$(xdotool getwindowname "$wid" 2>/dev/null)" in *"paused at tick "*) break ;; esac
      sleep 0.05
    done
    [ "$(paused_at)" = 300 ] || fail "a replay to 300: paused at $(paused_at)"
    sleep 0.2
    "$xwin" capture "$wid" "$work/window.png" || fail "capture failed"
    "$compare" $band "$work/window.png" "$work/shots/300.png" >/dev/null ||
      fail "the replay's end: the window is not the headless shot of tick 300"
    step Left 299
    step Right 300
    sleep 0.5
    [ "$(paused_at)" = 300 ] || fail "the replay's end counted on to $(paused_at)"
    "$xwin" close "$wid"
    ended 10
    note "a window replay paused at its last tick, 300, and stepped from there"

    # A sound capture started while paused begins at the tick shown and
    # keeps all that follows.
    mkdir -p "$work/cap"
    start glowblobs capture --scale=1 --seed=1 --capture-dir="$work/cap"
    sleep 0.5
    key Pause
    paused_at >/dev/null
    sleep 0.5
    key ctrl+F6
    sleep 0.5
    key x
    t0=$(now)
    sleep 2
    key ctrl+F6
    t1=$(now)
    sleep 1
    "$xwin" close "$wid"
    ended 10
    wav=$(ls "$work"/cap/*.wav 2>/dev/null | head -1)
    [ -n "$wav" ] || fail "no sound capture in $(ls "$work/cap")"
    length=$(python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())' "$wav")
    awk -v l="$length" -v s="$t0" -v e="$t1" 'BEGIN { d = e - s; exit !(l > d - 0.3 && l < d + 0.3) }' ||
      fail "a sound capture started while paused: $length s for $(awk -v s="$t0" -v e="$t1" 'BEGIN { print e - s }') s run"
    note "a sound capture started while paused: $length s of sound"
    ;;
  speed)
    start_xvfb 1280x1024
    start glowblobs speed --scale=1 --seed=1 --speed=2
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "glowblobs - speed 2x" ] || fail "--speed=2: the title is \"$title\""
    # rate: the ticks that pass in about 1.5 s of running, per second.
    rate() {
      local t0 t1 n0 n1
      key Pause
      n0=$(paused_at)
      t0=$(now)
      key x
      sleep 1.5
      key Pause
      n1=$(paused_at)
      t1=$(now)
      key x
      awk -v a="$n0" -v b="$n1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.0f", (b - a) / (e - s) }'
    }
    check() {  # check SPEED RATE
      awk -v s="$1" -v r="$2" -v hz="$hz" 'BEGIN { e = hz * s; exit !(r > e * 0.8 && r < e * 1.2) }' ||
        fail "at speed $1: $2 ticks a second, expected $(awk -v s="$1" -v hz="$hz" 'BEGIN { print hz * s }')"
    }
    sleep 0.5
    r2=$(rate)
    check 2 "$r2"
    key ctrl+minus ctrl+minus
    sleep 0.3
    title=$(xdotool getwindowname "$wid")
    [ "$title" = "glowblobs - speed 0.5x" ] || fail "Ctrl+minus twice: the title is \"$title\""
    r05=$(rate)
    check 0.5 "$r05"
    key ctrl+0
    sleep 0.3
    title=$(xdotool getwindowname "$wid")
    [ "$title" = glowblobs ] || fail "Ctrl+0: the title is \"$title\""
    r1=$(rate)
    check 1 "$r1"
    note "ticks a second at speed 2: $r2, 0.5: $r05, 1: $r1"
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10

    # Stopped and continued at eight times the speed: the time stopped is
    # left out in the host's time, so the clock neither freezes nor bursts.
    start glowblobs stopped --scale=1 --seed=1 --speed=8
    sleep 0.5
    key Pause
    n0=$(paused_at)
    t0=$(now)
    key x
    sleep 0.5
    kill -STOP "$pid"
    sleep 1.5
    kill -CONT "$pid"
    sleep 1
    key Pause
    n1=$(paused_at)
    t1=$(now)
    rs=$(awk -v a="$n0" -v b="$n1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.0f", (b - a) / (e - s - 1.5) }')
    check 8 "$rs"
    note "ticks a second at speed 8 around a 1.5 s SIGSTOP: $rs"
    "$xwin" close "$wid" || fail "closed: the window is gone already"
    ended 10

    # The speaker at half speed (the sound device as a file, SDL's disk
    # driver): the end screen's clicks last twice as long, the tone (a
    # click's square wave) is the same.
    for speed in 1 0.5; do
      (cd "$work/run" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/device$speed.raw" \
        exec "$bin_dir/pointcloud/pointcloud" --scale=1 --keys=1:a --speed=$speed \
        >"$work/out.sound$speed" 2>"$work/err.sound$speed") &
      pid=$!
      sleep 5
      kill -TERM "$pid"
      ended 10
    done
    clicks() {  # the median length of the device's sounding runs, in samples
      python3 - "$1" <<'EOF'
import statistics, struct, sys
data = open(sys.argv[1], "rb").read()
samples = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
runs, run = [], 0
for v in samples:
    if v:
        run += 1
    elif run:
        runs.append(run)
        run = 0
runs = [r for r in runs if r > 5]
print(int(statistics.median(runs)) if runs else 0)
EOF
    }
    c1=$(clicks "$work/device1.raw")
    c05=$(clicks "$work/device0.5.raw")
    [ "$c1" -gt 0 ] || fail "no clicks at speed 1"
    awk -v a="$c1" -v b="$c05" 'BEGIN { exit !(b >= 1.8 * a && b <= 2.2 * a) }' ||
      fail "clicks of $c1 samples at speed 1 and $c05 at speed 0.5"
    note "clicks of $c1 samples at speed 1, $c05 at half speed"
    ;;
  replay)
    start_xvfb 1280x1024
    # On a loaded machine: the window's program shares one CPU with a busy
    # loop (where taskset can pin them), so it falls behind the clock.
    cpu=$(taskset -cp $$ 2>/dev/null | sed -n 's/.*[,-]\([0-9]*\)$/\1/p; s/.*: \([0-9]*\)$/\1/p' | head -1)
    if [ -n "$cpu" ]; then
      pinned=(taskset -c "$cpu")
      taskset -c "$cpu" sh -c 'while :; do :; done' &
      busy=$!
      note "the window runs on CPU $cpu beside a busy loop"
    fi
    # Ended by the program: Ctrl-Break (Ctrl+Pause) in the animation (the
    # end screen's letters fly at the real clock's pace, where a loaded
    # machine falls behind most: not here). The replay ends the same way.
    break_it() {
      sleep 1.5
      key ctrl+Pause
    }
    saved_and_replayed ended pointcloud break_it 255 255
    # Closed while running, after a key the program reads as it goes. The
    # replay ends at the tick of the close, as --stop does.
    close_it() {
      sleep 1
      key Left
      sleep 0.7
      "$xwin" close "$wid" || fail "closed: the window is gone already"
    }
    saved_and_replayed closed plasmascroll close_it 255 0
    # At eight times the speed, where a run behind the clock handled several
    # ticks at one point of the program's.
    close_late() {
      sleep 2
      "$xwin" close "$wid" || fail "closed: the window is gone already"
    }
    saved_and_replayed fast glowblobs close_late 255 0 --speed=8
    grep -q '^seed [0-9]' "$work/run/closed.replay" || fail "closed: no seed saved"
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo PASS
