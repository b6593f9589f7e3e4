#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a run leaves when it is cut short or its files cannot be written,
# with the real programs. Every case checks the exit code, the message and
# the files left: sound files whose headers match their data, recordings
# that decode to their end with the length their header says, nothing
# half-written (no .part file, no cut file).
#   signal   SIGTERM to long headless runs writing sound and to recordings
#            whose encoder is behind (one CPU); a second SIGTERM
#   limits   a file size limit, a full disk (a small tmpfs), an address
#            space limit
#   stop     SIGSTOP and SIGCONT to a window recording under Xvfb; the
#            X server stopped under one (the watchdog's bound holds)
#
#   outputs_test.sh MODE BIN_DIR DATA_DIR LSAN_SUPP
# Exit 0 pass, 1 fail, 77 skipped.
set -u
mode=$1 bin=$(cd "$2" && pwd) data=$3 supp=$4
hz=$(cat "$bin/retrace_hz.txt")  # retrace ticks a second
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
work=$(mktemp -d "${TMPDIR:-/tmp}/outputs_${mode}.XXXXXX")
pid=
xvfb=
mounted=

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
}
# Each failure's message carries the stderr it needs.
show_failure() { :; }

for tool in ffmpeg ffprobe python3; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

run_dir() {
  rm -rf "$work/run"
  mkdir -p "$work/run"
  cp "$data"/POINTS1.DAT "$data"/points2.dat "$work/run/"
  cd "$work/run" || exit 1
}

# The files a case left beside the point files, sorted, on one line.
left() { ls -A "${1:-.}" | grep -v -e '^POINTS1.DAT$' -e '^points2.dat$' -e '^err$' | sort | tr '\n' ' '; }
expect_left() {
  local got
  got=$(left "${2:-.}")
  [ "$got" = "$1" ] || fail "$case: files left '$got', expected '$1'"
}
expect_code() { [ "$1" = "$2" ] || fail "$case: exit code $1, expected $2; stderr: $(head -c 600 err)"; }
expect_err() { grep -qF -- "$1" err || fail "$case: no '$1' on stderr: $(head -c 600 err)"; }
no_err() { ! grep -qF -- "$1" err || fail "$case: '$1' on stderr: $(head -c 600 err)"; }

# A WAV whose RIFF and data sizes are those of the file, in the plain PCM
# form that Python's wave module reads.
check_wav() {
  python3 - "$1" <<'EOF' || fail "$case: $1 is not a whole WAV"
import os, struct, sys, wave
path = sys.argv[1]
size = os.path.getsize(path)
with open(path, "rb") as f:
    head = f.read(12)
    assert head[:4] == b"RIFF" and head[8:] == b"WAVE", head
    assert struct.unpack("<I", head[4:8])[0] == size - 8, "RIFF size"
    while True:
        chunk = f.read(8)
        assert len(chunk) == 8, "no data chunk"
        name, length = chunk[:4], struct.unpack("<I", chunk[4:])[0]
        if name == b"data":
            assert f.tell() + length == size, "data size %d, file %d" % (length, size)
            break
        f.seek(length + (length & 1), 1)
w = wave.open(path)
assert w.getframerate() == 48000 and w.getsampwidth() == 2 and w.getnchannels() == 1
assert w.getnframes() * 2 == length
EOF
}

# The pictures a recording holds, counted by decoding.
frames_of() {
  ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1"
}

# A recording that decodes without an error to its end, whose header says
# the length its pictures (or its sound) have; missing: frames a real-time
# encoder could not keep up with (the picture before each gap stands for it).
check_recording() {
  local file=$1 missing=${2:-0} out frames duration
  [ -s "$file" ] || fail "$case: $file missing or empty"
  out=$(ffmpeg -nostdin -v error -xerror -i "$file" -f null - 2>&1) ||
    fail "$case: $file does not decode: $out"
  [ -z "$out" ] || fail "$case: $file decodes with errors: $out"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
  case $file in
    *.wav | *.flac)
      frames=$(ffmpeg -nostdin -v error -i "$file" -f s16le -ac 1 - | wc -c)
      awk -v d="$duration" -v b="$frames" 'BEGIN { exit !(d != "N/A" && (d - b / 96000)^2 < 0.01^2) }' ||
        fail "$case: $file says $duration s, holds $((frames / 2)) samples"
      ;;
    *.apng)
      # Its header counts frames (acTL), not time.
      frames=$(frames_of "$file")
      [ "$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); i = d.index(b"acTL"); print(int.from_bytes(d[i + 4:i + 8], "big"))' "$file")" = "$frames" ] ||
        fail "$case: $file's frame count is not the $frames frames it holds"
      ;;
    *)
      frames=$(frames_of "$file")
      local rate=$hz
      case $file in *.gif) rate=$(awk -v r="$hz" 'BEGIN { print r / 2 }') ;; esac  # every second tick
      awk -v d="$duration" -v n="$frames" -v m="$missing" -v r=$rate 'BEGIN { exit !(d != "N/A" && n > 0 && (d - (n + m) / r)^2 < 0.05^2) }' ||
        fail "$case: $file says $duration s, holds $frames frames ($missing missing)"
      ;;
  esac
}

# start PROGRAM ARGS...: a run in the background, stderr in err.
start() {
  local program=$1
  shift
  "$bin/$program/$program" "$@" 2>err &
  pid=$!
}
finish() {
  wait "$pid"
  code=$?
  pid=
}

one_cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/[-,].*//')

case $mode in
  signal)
    # Sound written as the run goes: at ~75,000 ticks a second a few
    # seconds of run are hours of sound, and the end adds a short tail.
    case="sound files"
    run_dir
    start pointcloud --display=none --audio-out=a.wav --record=b.wav --record=c.flac
    # The last --record counts.
    sleep 3
    kill -TERM "$pid"
    finish
    expect_code "$code" 255
    no_err "did not end"
    expect_left "a.wav c.flac "
    check_wav a.wav
    check_recording c.flac
    start pointcloud --display=none --record=b.wav
    sleep 3
    kill -TERM "$pid"
    finish
    expect_code "$code" 255
    check_wav b.wav
    check_recording b.wav
    [ "$(stat -c %s b.wav)" -gt 10000000 ] || fail "$case: b.wav holds only $(stat -c %s b.wav) bytes"

    # Encoders behind on one CPU: the run waits for them headless, so their
    # queues are full when the signal comes. Each file is finished (the
    # backlog left out after a moment, counted) and plays to its end.
    for ext in mp4 webm mkv apng gif; do
      case="signal, encoder behind, .$ext"
      run_dir
      taskset -c "${one_cpu:-0}" "$bin/plasmascroll/plasmascroll" --display=none --seed=1 \
        --record="x.$ext" 2>err &
      pid=$!
      sleep 4
      kill -TERM "$pid"
      finish
      expect_code "$code" 255
      no_err "did not end"
      expect_left "x.$ext "
      check_recording "x.$ext"
      # What was left out is said with its count.
      if [ -s err ]; then expect_err "frames are missing"; fi
    done

    # A second signal ends the run at once: what was being written goes.
    case="second signal"
    run_dir
    start plasmascroll --display=none --seed=1 --record=x.mkv --audio-out=x.wav
    sleep 2
    kill -TERM "$pid"
    sleep 0.05
    kill -TERM "$pid" 2>/dev/null
    finish
    expect_code "$code" 255
    # Only what was complete before it (the sound file is finished first).
    for f in $(left); do
      case $f in
        x.wav) check_wav x.wav ;;
        x.mkv) check_recording x.mkv ;;
        *) fail "$case: $f left" ;;
      esac
    done
    ;;

  limits)
    # A file size limit: the write fails with EFBIG, the run says so and
    # ends with 73, and the temporary file goes.
    for out in --audio-out=a.wav --shot=end:a.png --record=a.mkv --record=a.mp4 --record=a.webm \
      --record=a.gif --record=a.wav; do
      case="file size limit, $out"
      run_dir
      (ulimit -f 1; exec "$bin/glowblobs/glowblobs" --display=none --keys=300:a "$out" 2>err)
      expect_code $? 73
      expect_err "cannot write a."
      expect_err ": File too large"
      expect_left ""
    done

    # A full disk: nothing of a failed recording is left.
    mkdir -p "$work/disk"
    if mount -t tmpfs -o size=2m tmpfs "$work/disk" 2>/dev/null; then
      mounted=$work/disk
      for ext in mkv mp4 webm apng gif wav; do
        case="full disk, .$ext"
        run_dir
        "$bin/glowblobs/glowblobs" --display=none --keys=3000:a --record="$work/disk/x.$ext" 2>err
        expect_code $? 73
        expect_err "cannot write $work/disk/x.$ext: No space left on device"
        expect_left "" "$work/disk"
      done
      umount "$work/disk"
      mounted=
    else
      note "no tmpfs mount here (not root?): the full-disk cases are skipped"
    fi

    # Out of memory on any thread (the encoder's 4:3 conversion, a thread
    # that cannot start) is the out-of-memory stop, and leaves no file.
    # Where it strikes depends on the libraries, so a range of limits: each
    # run ends whole (0, a file that plays) or with 203, never by a signal.
    # The sanitizers' shadow memory needs more address space than any limit.
    if ldd "$bin/pointcloud/pointcloud" | grep -q libasan; then
      note "sanitizer build: the address space limits are skipped"
    else
      # From the least that loads the libraries and the recorder plugin
      # (loaded when the recording starts), where a thread cannot start, up
      # to where the run has room.
      least=50000
      while [ $least -lt 600000 ]; do
        run_dir
        (ulimit -v $least; exec "$bin/pointcloud/pointcloud" --display=none --stop=1 \
          --record=probe.mkv >/dev/null 2>err)
        code=$?
        [ $code = 127 ] || grep -q "cannot load the recorder" err || break
        least=$((least + 10000))
      done
      note "address space limits from $least KiB"
      stopped=0
      for limit in $least $((least + 20000)) $((least + 50000)) $((least + 100000)) \
        $((least + 150000)) $((least + 300000)); do
        for ext in mkv mp4; do
          case="address space limit $limit, .$ext"
          run_dir
          (ulimit -v $limit; exec "$bin/pointcloud/pointcloud" --display=none --keys=300:a \
            --record="u.$ext" 2>err)
          code=$?
          if [ $code = 127 ]; then continue; fi  # too little to load the libraries
          if [ $code = 0 ]; then
            expect_left "u.$ext "
            check_recording "u.$ext"
            continue
          fi
          expect_left ""
          # An encoder library that reports its own allocation failure as
          # an error of its own fails the recording: 73 with the reason.
          if [ $code = 73 ]; then
            expect_err "cannot write u.$ext: "
            continue
          fi
          expect_code $code 203
          expect_err "out of memory"
          expect_err "Runtime error 203 at 0000:0000."
          [ "$(grep -c "Runtime error" err)" = 1 ] || fail "$case: the stop said twice: $(cat err)"
          stopped=1
        done
      done
      [ $stopped = 1 ] || fail "no address space limit gave the out-of-memory stop"
    fi
    ;;

  stop)
    command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed (Debian package xvfb)"; exit 77; }
    source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/xvfb.sh"
    start_xvfb 1024x768
    # Time the process was stopped is left out of the clock, as a pause
    # is: no burst of ticks, no frames missing, the file as long as the run
    # ran.
    case="SIGSTOP and SIGCONT"
    run_dir
    begin=$(date +%s.%N)
    start glowblobs --display=window --mute --record=w.mkv
    sleep 2
    kill -STOP "$pid"
    sleep 3
    kill -CONT "$pid"
    sleep 2
    kill -TERM "$pid"
    finish
    total=$(awk -v b="$begin" -v e="$(date +%s.%N)" 'BEGIN { print e - b }')
    expect_code "$code" 255
    expect_left "w.mkv "
    # A loaded machine may drop a few frames; a burst of the 3 s stopped
    # would drop about 210.
    missing=$(sed -n 's/.*encoder fell behind and \([0-9]*\) frames are missing.*/\1/p' err)
    [ "${missing:-0}" -lt 35 ] || fail "$case: $missing frames missing"
    check_recording w.mkv "${missing:-0}"
    frames=$(frames_of w.mkv)
    # As long as the time it ran (all but the 3 s stopped), and at least
    # part of the 4 s it surely ran (the window's start takes some).
    awk -v n="$((frames + ${missing:-0}))" -v t="$total" -v r="$hz" 'BEGIN { exit !(n <= (t - 3) * r + 2 && n >= 1.5 * r) }' ||
      fail "$case: $frames frames (${missing:-0} missing) in a run of $total s that was stopped for 3 s"

    # A host that hangs (the X server stopped, so presentation never
    # returns) still ends within the watchdog's bound, whatever the encoder
    # does meanwhile, and leaves no cut recording.
    case="hung host"
    run_dir
    start plasmascroll --display=window --mute --scale=2 --record=h.mkv
    sleep 2
    kill -STOP "$xvfb"
    sleep 0.5
    begin=$(date +%s.%N)
    kill -TERM "$pid"
    finish
    took=$(awk -v b="$begin" -v e="$(date +%s.%N)" 'BEGIN { print e - b }')
    kill -CONT "$xvfb"
    expect_code "$code" 255
    expect_err "the run did not end within 2 seconds; stopped"
    awk -v t="$took" 'BEGIN { exit !(t >= 1.8 && t <= 3) }' || fail "$case: ended after $took s"
    expect_left ""
    ;;
esac
echo "PASS: $mode"
