#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The capture keys in a real window under a private Xvfb, pressed through
# the X test extension: Ctrl+F5 writes the two screenshots, Ctrl+Alt+F5 and
# Ctrl+F6 start and stop a video and a sound recording, each file is
# announced on standard error and in the title, and the program never sees
# the keys (glowblobs ends its animation on any key, yet animates on).
#
#   capture_window_test.sh BINARY XWIN
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or xdotool).
set -u
bin=$1 xwin=$2
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/capture_window.XXXXXX")
xvfb= pid=
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
stop_all() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
}
show_failure() {
  echo "--- stderr"; cat "$work/err"
  ls -l "$work/cap" 2>/dev/null
}

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/xvfb.sh"
start_xvfb 1280x1024

"$bin" --display=window --mute --scale=2 --capture-dir="$work/cap" >"$work/out" 2>"$work/err" &
pid=$!
wid=$("$xwin" wait glowblobs 30) || fail "no window"
key() { "$xwin" focus "$wid" && xdotool key --delay 30 "$@"; }
# files PATTERN N: waits until N files match.
files() {
  for _ in $(seq 200); do
    [ "$(find "$work/cap" -name "$1" 2>/dev/null | wc -l)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "no $2 files $1"
}
sleep 0.5
key ctrl+F5
files 'glowblobs-*-001.png' 1
files 'glowblobs-*-001-4x3.png' 1
for _ in $(seq 40); do
  title=$(xdotool getwindowname "$wid")
  case $title in *wrote*001.png*) break ;; esac
  sleep 0.05
done
case $title in *wrote*001.png*) ;; *) fail "the title does not announce the screenshot: $title" ;; esac
# Ctrl+Alt+F5 is the X server's (a console switch) and never arrives;
# Ctrl+Shift+F5 is its stand-in.
key ctrl+shift+F5
sleep 1.5
key ctrl+shift+F5
key ctrl+F6
sleep 1
key ctrl+F6
files 'glowblobs-*-002.mp4' 1
files 'glowblobs-*-003.wav' 1
# The files are announced when their encoders have finished.
for _ in $(seq 400); do
  grep -q 'wrote .*003.wav' "$work/err" && grep -q 'wrote .*002.mp4' "$work/err" && break
  sleep 0.05
done
grep -q 'wrote .*002.mp4: [0-9]* frames' "$work/err" || fail "the video is not announced"
grep -q 'wrote .*003.wav' "$work/err" || fail "the sound is not announced"
# Over three seconds after the first capture key: a key would have ended the
# animation (the erasers clear the screen in 2.5 s, then the end screen).
sleep 1
key ctrl+F5
files 'glowblobs-*-004.png' 1
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work"/cap/glowblobs-*-004.png)
[ "$size" = "320,200" ] || fail "the program saw a capture key: the last screenshot is $size"
colours=$(ffmpeg -v error -i "$work"/cap/glowblobs-*-004.png -f rawvideo -pix_fmt gray - | od -An -v -tu1 | tr -s ' ' '\n' | sort -u | wc -l)
[ "$colours" -gt 3 ] || fail "the last screenshot shows no blobs"
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames,avg_frame_rate -of csv=p=0 "$work"/cap/glowblobs-*-002.mp4)
case $frames in 35043/500,*) ;; *) fail "video: $frames" ;; esac
n=${frames#*,}
[ "$n" -ge 70 ] && [ "$n" -le 400 ] || fail "video: $n frames for 1.5 s"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work"/cap/glowblobs-*-003.wav)
awk -v s="$seconds" 'BEGIN { exit !(s > 0.7 && s < 5) }' || fail "sound: $seconds s for 1 s"
echo "capture keys: $(ls "$work/cap" | tr '\n' ' '); video $n frames; sound $seconds s"
exit 0
