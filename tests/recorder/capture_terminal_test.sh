#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The capture keys in the terminal display, in a tmux pane: tmux sends
# Ctrl+F5, Ctrl+Shift+F5 and Ctrl+F6 in xterm's form (CSI 15;5~ and so on),
# the files appear in the capture folder, and the program never sees the
# keys (glowblobs would end its animation on any key).
#
#   capture_terminal_test.sh BINARY
# Exit 0 pass, 1 fail, 77 skipped (no tmux).
set -u
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/capture_terminal.XXXXXX")
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/harness.sh"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/support/terminal.sh"
show_failure() {
  echo "--- stderr"; cat "$work/err" 2>/dev/null
  ls -l "$work/cap" 2>/dev/null
}
files() {
  for _ in $(seq 200); do
    [ "$(find "$work/cap" -name "$1" 2>/dev/null | wc -l)" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "no $2 files $1"
}

start_pane --capture-dir="$work/cap"
sleep 1
key C-F5
files 'glowblobs-*-001.png' 1
files 'glowblobs-*-001-4x3.png' 1
key C-S-F5
sleep 1.5
key C-S-F5
key C-F6
sleep 1
key C-F6
files 'glowblobs-*-002.mp4' 1
files 'glowblobs-*-003.wav' 1
sleep 1
key C-F5
files 'glowblobs-*-004.png' 1
size=$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work"/cap/glowblobs-*-004.png)
[ "$size" = "320,200" ] || fail "the program saw a capture key: the last screenshot is $size"
# Ctrl+C twice: the terminal's way out; the recordings are announced.
key C-c C-c
exits_with 255
grep -q 'wrote .*002.mp4: [0-9]* frames' "$work/err" || fail "the video is not announced"
grep -q 'wrote .*003.wav' "$work/err" || fail "the sound is not announced"
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work"/cap/glowblobs-*-002.mp4)
[ "$frames" -ge 70 ] && [ "$frames" -le 400 ] || fail "video: $frames frames for 1.5 s"
echo "terminal capture keys: $(ls "$work/cap" | tr '\n' ' '); video $frames frames"
exit 0
