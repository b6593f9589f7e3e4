#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every example of the user documentation against an installation, as
# a user would type it: from a home folder (a fresh one), the installed
# programs on PATH, no desktop.
#   examples_test.sh BUILD PREFIX FULL_DATADIR BINDIR DATADIR SOURCE
# The examples are the fenced blocks of README.md and docs/guide.md whose
# info string starts with "sh", and the .nf blocks under EXAMPLES in the
# installed man pages, each after a '.\" sh...' comment. The rest of the
# info string (or comment) says how a block is run:
#   sh                   as written
#   sh window            it needs a display: run headless, each program given
#                        --display=none --stop=140 after the block's options
#   sh recorder          as written, where the installation can record
#   sh not-run: REASON   not run; listed with its reason
# Any other fenced block must name its language (text for what is not a
# command), so that no example goes untested. The point files' folder the
# examples name (the Debian package's, or the one the build was configured
# with) is the installation's here.
# Exit 0 pass, 1 fail, 77 skipped (a tool an example uses is not installed).
set -uo pipefail
build=$1 prefix=$2 full_datadir=$3 bindir=$4 datadir=$5 source=$6
mapfile -t programs <"$build/programs.txt"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for tool in sox man; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool, which an example uses, is not installed"; exit 77; }
done
[[ -x $prefix/$bindir/vgademos ]] || { echo "FAIL: no installation in $prefix"; exit 1; }
prefix=$(cd "$prefix" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A user's session: no desktop, no terminal to draw in, nothing of ours set.
export PATH=$prefix/$bindir:$PATH
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER XDG_PICTURES_DIR XDG_DATA_HOME XDG_CONFIG_HOME \
  TMUX STY VGADEMOS_PROGRAMS VGADEMOS_DATA
export MANPATH=$prefix/share/man:

# Whether this installation records (a build without the recorder does not).
can_record=false
mkdir -p "$work/probe"
(cd "$work/probe" && glowblobs --display=none --stop=2 --record=probe.mkv) >/dev/null 2>&1 &&
  can_record=true

# Blocks as records: a line "@@ SOURCE:LINE TAG", then the block's lines.
markdown_blocks() {
  awk -v name="$2" '
    !inside && /^[ \t]*```/ {
      info = $0
      sub(/^[ \t]*```[ \t]*/, "", info)
      if (info == "") { printf "@@ %s:%d untagged\n", name, FNR; inside = 2; next }
      split(info, words, /[ \t]+/)
      if (words[1] == "sh") {
        tag = info
        sub(/^sh[ \t]*/, "", tag)
        printf "@@ %s:%d %s\n", name, FNR, (tag == "" ? "run" : tag)
        inside = 1
      } else {
        inside = 2
      }
      next
    }
    inside && /^[ \t]*```[ \t]*$/ { inside = 0; next }
    inside == 1 { print }
  ' "$1"
}
man_blocks() {
  gzip -dc "$1" | awk -v name="$2" '
    /^\.SH / { examples = ($0 ~ /^\.SH "?EXAMPLES"?$/); next }
    !examples { next }
    /^\.\\" sh/ { tag = $0; sub(/^\.\\" sh[ \t]*/, "", tag); if (tag == "") tag = "run"; tagged = 1; next }
    /^\.nf/ {
      printf "@@ %s:%d %s\n", name, NR, (tagged ? tag : "untagged")
      inside = 1; tagged = 0; next
    }
    /^\.fi/ { inside = 0; next }
    inside {
      gsub(/\\-/, "-"); gsub(/\\\(mu/, "×"); gsub(/\\&/, ""); gsub(/\\e/, "\\")
      print
    }
  '
}

# Runs one block in HOME; its options, output and exit code on failure.
run_block() {
  local where=$1 tag=$2 text=$3 prelude=""
  # The examples name the point files where the Debian package puts them,
  # or where the build was configured to (through a mark, as the folder
  # the installation has may hold either).
  local installed=$prefix/$datadir mark=$'\x01'
  text=${text//"/usr/share/games/vgademos"/"$mark"}
  text=${text//"$full_datadir"/"$mark"}
  text=${text//"$mark"/"$installed"}
  case $tag in
    run) ;;
    recorder)
      if ! $can_record; then
        echo "not run: $where (this installation has no recorder)"
        return
      fi
      ;;
    window)
      local program
      for program in "${programs[@]}" vgademos; do
        prelude+="$program() { command $program \"\$@\" --display=none --stop=140; }"$'\n'
      done
      ;;
    not-run:*)
      echo "not run: $where (${tag#not-run:[ ]})"
      return
      ;;
    untagged)
      fail "$where: a fenced block without a language; tag it (sh, sh window, sh not-run: REASON, text)"
      return
      ;;
    *)
      fail "$where: unknown tag \"sh $tag\""
      return
      ;;
  esac
  local status=0 before after
  # The installed folders are not a user's to write in (this test may run as
  # root, so their modes would not tell).
  before=$(cd "$prefix" && find . | LC_ALL=C sort)
  (cd "$HOME" && timeout 60 bash -e -o pipefail -c "$prelude$text") </dev/null >"$work/out" 2>&1 ||
    status=$?
  after=$(cd "$prefix" && find . | LC_ALL=C sort)
  if [[ $after != "$before" ]]; then
    fail "$where writes into the installation: $(comm -13 <(echo "$before") <(echo "$after") | tr '\n' ' ')"
    comm -13 <(echo "$before") <(echo "$after") | (cd "$prefix" && xargs -r rm -rf --)
  elif ((status == 0)); then
    echo "ok: $where${prelude:+ (headless)}"
  else
    fail "$where: exit code $status"
    sed 's/^/    | /' <<<"$text"
    sed 's/^/    > /' "$work/out"
  fi
}

# Each document in a home folder of its own; its blocks in order.
check() {
  local name=$1 blocks=$2 header="" text="" line
  export HOME=$work/home-${name//[^A-Za-z0-9.]/_}
  mkdir -p "$HOME"
  local examples=0
  while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line == "@@ "* ]]; then
      [[ -n $header ]] && run_block "${header%% *}" "${header#* }" "$text"
      header=${line#@@ } text=""
      examples=$((examples + 1))
    else
      text+=$line$'\n'
    fi
  done <"$blocks"
  [[ -n $header ]] && run_block "${header%% *}" "${header#* }" "$text"
  ((examples > 0)) || fail "$name: no examples found"
}

markdown_blocks "$source/README.md" README.md >"$work/readme"
check README.md "$work/readme"
markdown_blocks "$source/docs/guide.md" docs/guide.md >"$work/guide"
check docs/guide.md "$work/guide"
for program in "${programs[@]}" vgademos; do
  man_blocks "$prefix/share/man/man6/$program.6.gz" "$program.6" >"$work/$program.6"
  check "$program.6" "$work/$program.6"
done
((failures == 0)) || { echo "$failures failed"; exit 1; }
