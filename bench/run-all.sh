#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every benchmark, and one table of their figures per program:
#   headless   frames per second (build/bench/headless_bench, the frame loop
#              in process under the virtual clock, per CPU second of
#              its thread, median of 5) and the
#              instructions per frame from callgrind, split into the effect's
#              own and the platform's (bench/callgrind_split.py), and the
#              time to go back 10 minutes in the timeline (build/bench/seek_bench);
#   window     CPU at scale 1, 2 and 4 while animating and with the end screen
#              standing, and exec to the first picture (bench/window_bench.sh);
#   terminal   CPU, pictures per second and picture error per graphics mode
#              and quality (bench/terminal_bench.sh);
#   web        the page's weight, first picture and main thread per frame
#              (bench/web_bench.mjs), when tools/build-web.sh has built it.
# The parts' own outputs, with the figures the table leaves out, are kept
# in BUILD_DIR/bench/results.
#
#   bench/run-all.sh [BUILD_DIR [SECONDS]]     (or: cmake --build BUILD --target bench)
#
# SECONDS per window and terminal measurement, default 10. Environment:
# PARTS (default "headless window terminal web"), TERMINAL_MODES (default
# "symbols:fast symbols:best 256:fast"). Needs valgrind, xvfb and tmux.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
seconds=${2:-10}
parts=${PARTS:-headless window terminal web}
terminal_modes=${TERMINAL_MODES:-symbols:fast symbols:best 256:fast}
mapfile -t programs <"$build/programs.txt"  # the build's list of demos
results=$build/bench/results
mkdir -p "$results"
work=$(mktemp -d "${TMPDIR:-/tmp}/run_all.XXXXXX")
trap 'rm -rf "$work"' EXIT

has_part() { [[ " $parts " == *" $1 "* ]]; }
say() { echo "run-all: $*" >&2; }

# The function that runs one frame, or the loop of frames, of each program:
# callgrind counts only inside it.
declare -A frame_function=([pointcloud]='pointcloud::FrameLoop()'
  [plasmascroll]='plasmascroll::FrameLoop()' [glowblobs]='glowblobs::RunFrame()')

# Figures by key "part/program/name"; a figure not measured shows as "–".
declare -A fig
get() { echo "${fig[$1]:-–}"; }
# 1234567 as 1 234 567.
group() { sed ':a;s/\B[0-9]\{3\}\>/ &/;ta' <<<"$1"; }

machine="$(nproc) CPUs, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

if has_part headless; then
  say "headless frames per second"
  "$build/bench/headless_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/headless.json" --benchmark_out_format=json >"$results/headless.txt" 2>&1
  while read -r program fps; do
    fig[headless/$program/fps]=$(group "$fps")
  done < <(python3 - "$results/headless.json" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print(b["run_name"].split("/")[1], f"{b['frames_per_s']:.0f}")
EOF
  )
  say "going back 10 minutes in the timeline"
  "$build/bench/seek_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/seek.json" --benchmark_out_format=json >"$results/seek.txt" 2>&1
  while read -r program ms; do
    fig[headless/$program/seek]="$ms ms"
  done < <(python3 - "$results/seek.json" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print(b["run_name"].split("/")[1], f"{b['real_time']:.0f}")
EOF
  )
  if command -v valgrind >/dev/null; then
    mkdir -p "$work/data"
    find "$root/data" -maxdepth 1 -type f -exec cp {} "$work/data/" \;
    for program in "${programs[@]}"; do
      say "callgrind: $program"
      profile=$results/callgrind.$program.out
      (cd "$work/data" && valgrind --tool=callgrind --callgrind-out-file="$profile" \
        --toggle-collect="${frame_function[$program]}" --compress-strings=no --compress-pos=no \
        "$build/$program/$program" --display=none --seed=1 --keys=600:a >/dev/null 2>"$work/vg")
      if ! split=$(python3 "$root/bench/callgrind_split.py" "$profile" "$program::" \
        2>"$results/callgrind.$program.parts"); then
        say "$(tail -n 1 "$results/callgrind.$program.parts")"
        continue
      fi
      read -r frames effect platform share <<<"$split"
      fig[headless/$program/effect]=$(group "$effect")
      fig[headless/$program/platform]=$(group "$platform")
      fig[headless/$program/share]="$share %"
    done
  else
    say "valgrind is not installed (Debian package valgrind): no instruction counts"
  fi
fi

if has_part window; then
  say "window (bench/window_bench.sh)"
  "$root/bench/window_bench.sh" "$build" "$seconds" >"$results/window.txt" 2>&1 || true
  # The first table whose header starts with "program": its columns by name.
  # A table of rows by path and phase (animation, end screen) at scale 4 and
  # a "CPU" column gives its first path's figures.
  while IFS=$'\t' read -r program column value; do
    [[ -z ${fig[window/$program/$column]:-} ]] && fig[window/$program/$column]=$value
  done < <(awk -F'|' '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    /^\|/ && !done {
      if (trim($2) == "program") {
        for (i = 2; i < NF; i++) { name[i] = trim($i); column[name[i]] = i }
        table = 1; next
      }
      if (table && trim($2) ~ /^-+$/) next
      if (table && ("phase" in column)) {
        phase = trim($(column["phase"]))
        key = phase == "animation" ? "scale 4" : phase == "end screen" ? "standing" : phase
        printf "%s\t%s\t%s\n", trim($2), key, trim($(column["CPU"])); next
      }
      if (table) { for (i = 3; i < NF; i++) printf "%s\t%s\t%s\n", trim($2), name[i], trim($i); next }
    }
    table && !/^\|/ { done = 1 }' "$results/window.txt")
fi

if has_part terminal; then
  for mode in $terminal_modes; do
    graphics=${mode%%:*}
    quality=${mode#*:}
    say "terminal $graphics $quality (bench/terminal_bench.sh)"
    out=$results/terminal.$graphics.$quality.txt
    "$root/bench/terminal_bench.sh" "$build" "$seconds" 160x50 "$graphics" "$quality" >"$out" 2>&1 || true
    # program quality pane CPU tmux pictures/s MB/s error
    while read -r program _ _ cpu tmux pictures _ error; do
      fig[terminal/$program/$mode]="${cpu/\%/ %} (${tmux/\%/ %}) · $pictures/s · $error"
    done < <(awk 'NR == FNR { demo[$1]; next } $1 in demo' "$build/programs.txt" "$out")
  done
fi

if has_part web; then
  site=$root/build-web/site
  if [[ ! -f $site/index.html ]]; then
    say "web: no page built (tools/build-web.sh); skipped"
    parts=${parts/web/}
  elif ! command -v node >/dev/null || [[ ! -d $root/tests/web/node_modules/puppeteer-core ]]; then
    say "web: node or puppeteer-core missing (tools/install-deps.sh); skipped"
    parts=${parts/web/}
  else
    say "web page (bench/web_bench.mjs)"
    node "$root/bench/web_bench.mjs" "$site" >"$results/web.txt" 2>&1 || true
    while IFS=$'\t' read -r program key value; do
      fig[web/$program/$key]=$value
    done < <(sed -nE \
      -e 's/^([a-z]+): js (.*) \+ wasm (.*) = .* gzip$/\1\tweight\t\2 + \3/p' \
      -e 's/^([a-z]+): first picture ([0-9]+) ms.* main thread ([0-9.]+) ms per frame animating.*, ([0-9.]+) ms per frame typing.*/\1\tfirst\t\2 ms\n\1\tanimation\t\3 ms\n\1\ttyping\t\4 ms/p' \
      "$results/web.txt")
  fi
fi

row() {  # row LABEL KEY-PATTERN (with @ for the program)
  local line="| $1"
  for program in "${programs[@]}"; do line+=" | $(get "${2//@/$program}")"; done
  echo "$line |"
}

echo "Machine: $machine; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after."
echo "The machine is shared with other work, so the timed figures are noisy; the"
echo "instruction counts are exact."
echo
echo "| |$(printf ' %s |' "${programs[@]}")"
echo "|---|$(printf -- '---|%.0s' "${programs[@]}")"
if has_part headless; then
  row "headless, frames/s" headless/@/fps
  row "headless, instructions/frame, effect" headless/@/effect
  row "headless, instructions/frame, platform" headless/@/platform
  row "headless, platform share" headless/@/share
  row "timeline, 10 minutes back (goal 500 ms)" headless/@/seek
fi
if has_part window; then
  row "window CPU, scale 1 (Xvfb)" "window/@/scale 1"
  row "window CPU, scale 2 (Xvfb)" "window/@/scale 2"
  row "window CPU, scale 4 (Xvfb)" "window/@/scale 4"
  row "window CPU, end screen standing (Xvfb)" "window/@/standing"
  row "window, exec to first picture" "window/@/first picture"
fi
if has_part terminal; then
  for mode in $terminal_modes; do
    row "terminal ${mode/:/ }: CPU (tmux) · pictures · error" "terminal/@/$mode"
  done
fi
if has_part web; then
  row "web page, js + wasm (gzip)" web/@/weight
  row "web page, first picture" web/@/first
  row "web page, main thread per frame, animation" web/@/animation
  row "web page, main thread per frame, end screen" web/@/typing
fi
echo
echo "Full outputs: $results"
