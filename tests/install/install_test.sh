#!/usr/bin/env bash
# Checks an installation as a user meets it.
#   install_test.sh CHECK BUILD PREFIX VERSION FULL_BINDIR FULL_DATADIR BINDIR DATADIR EXTRA
# files:   installs BUILD into PREFIX (afresh) and compares the files with the
#          list EXTRA
# runs:    the installed programs, headless in the installed data folder, give
#          the same shots as the build's programs in the source data folder EXTRA
# version: --version names the project's version
# man_pages, desktop_entries: they render and validate, and say what they must
# Exit 0 pass, 1 fail, 77 skipped (a checking tool is not installed).
set -uo pipefail
check=$1 build=$2 prefix=$3 version=$4 full_bindir=$5 full_datadir=$6 bindir=$7 datadir=$8 extra=$9
programs=(pointcloud plasmascroll glowblobs)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $check in
  files)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || {
      cat "$work/log"
      fail "cmake --install failed"
    }
    (cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/found"
    LC_ALL=C sort "$extra" >"$work/expected"
    diff -u "$work/expected" "$work/found" || fail "the installed files differ from $extra (- expected, + found)"
    for program in "${programs[@]}" vgademos; do
      [[ -x $prefix/$bindir/$program ]] || fail "$bindir/$program is not executable"
    done
    ;;

  runs)
    # name program args...: the same run in both places; shot names relative.
    same_run() {
      local name=$1 program=$2
      shift 2
      mkdir -p "$work/built/$name" "$work/installed/$name" "$work/source-data"
      cp "$extra"/POINTS1.DAT "$extra"/points2.dat "$work/source-data/"
      local a=0 b=0 shot built=() installed=()
      for shot in "${shots[@]}"; do
        built+=("--shot=${shot%%:*}:$work/built/$name/${shot#*:}")
        installed+=("--shot=${shot%%:*}:$work/installed/$name/${shot#*:}")
      done
      (cd "$work/source-data" &&
        "$build/$program/$program" --display=none "$@" "${built[@]}" >/dev/null 2>&1) || a=$?
      (cd "$prefix/$datadir" &&
        "$prefix/$bindir/$program" --display=none "$@" "${installed[@]}" >/dev/null 2>&1) || b=$?
      [[ $a == 0 && $b == 0 ]] || fail "$name: exit codes $a (build) and $b (installed)"
      for shot in "${shots[@]}"; do
        local file=${shot#*:}
        if [[ ! -s $work/installed/$name/$file ]]; then
          fail "$name: no shot $file from the installed program"
        elif ! cmp -s "$work/built/$name/$file" "$work/installed/$name/$file"; then
          fail "$name: $file differs between the build and the installation"
        fi
      done
    }
    shots=(650:morph.png end:end.txt)
    same_run pointcloud pointcloud --keys=700:a
    shots=(150:plasma.png 720:fade.png end:end.txt)
    same_run plasmascroll plasmascroll --seed=1 --keys=700:a
    shots=(500:blobs.png end:end.txt)
    same_run glowblobs glowblobs --keys=600:a

    # The launcher finds the installed programs and data wherever it is run.
    code=0
    (cd / && "$prefix/$bindir/vgademos" --display=none --mute --keys=5:a >"$work/out" 2>&1) || code=$?
    [[ $code == 0 ]] || { cat "$work/out"; fail "the installed launcher ended with exit code $code"; }
    code=0
    (cd / && "$prefix/$bindir/vgademos" --display=none --keys=5:ctrl-break,10:a >"$work/out" 2>&1) || code=$?
    [[ $code == 255 ]] || fail "the launcher after a Ctrl-Break: exit code $code, not 255"
    grep -q plasmascroll "$work/out" && fail "the launcher ran on after exit code 255"

    # Without point files, pointcloud says where the shipped ones are.
    mkdir "$work/empty"
    code=0
    (cd "$work/empty" && "$prefix/$bindir/pointcloud" --display=none 2>"$work/err" >/dev/null) || code=$?
    [[ $code == 2 ]] || fail "pointcloud without point files: exit code $code, not 2"
    grep -qF "cannot open POINTS1.DAT: No such file or directory" "$work/err" &&
      grep -qF "$full_datadir" "$work/err" || {
      cat "$work/err"
      fail "pointcloud without point files does not name $full_datadir"
    }
    ;;

  version)
    for program in "${programs[@]}" vgademos; do
      out=$("$prefix/$bindir/$program" --version) || fail "$program --version failed"
      first=${out%%$'\n'*}
      [[ $first =~ ^$program\ \(vgademos\)\ ${version//./\\.}(\ \(git\ [^\)]+\))?$ ]] ||
        fail "$program --version says \"$first\", not \"$program (vgademos) $version\""
    done
    ;;

  man_pages)
    command -v man >/dev/null || { echo "SKIP: man is not installed (Debian package man-db)"; exit 77; }
    for program in "${programs[@]}" vgademos; do
      page=$prefix/share/man/man6/$program.6.gz
      warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
      [[ -z $warnings ]] || fail "$program.6: man warns: $warnings"
      # Wide, so that no option name is hyphenated at a line end.
      MANWIDTH=250 man -l "$page" 2>/dev/null | sed 's/.\x08//g' >"$work/$program.txt"
      sections=(NAME SYNOPSIS DESCRIPTION FILES EXAMPLES "SEE ALSO")
      [[ $program == vgademos ]] || sections+=(KEYS "EXIT STATUS")
      for section in "${sections[@]}"; do
        grep -qx "$section" "$work/$program.txt" || fail "$program.6 has no section $section"
      done
      # Every option of --help is in the page.
      "$prefix/$bindir/$program" --help | grep -oE '^ +(-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+' |
        while read -r option; do
          grep -qF -- "$option" "$work/$program.txt" || echo "$option"
        done >"$work/missing"
      [[ -s $work/missing ]] && fail "$program.6 lacks the options $(tr '\n' ' ' <"$work/missing")"
    done
    grep -qF "$full_datadir" "$work/pointcloud.txt" || fail "pointcloud.6 does not name $full_datadir"
    ;;

  desktop_entries)
    command -v desktop-file-validate >/dev/null ||
      { echo "SKIP: desktop-file-validate is not installed (Debian package desktop-file-utils)"; exit 77; }
    for name in "${programs[@]}" vgademos; do
      entry=$prefix/share/applications/$name.desktop
      out=$(desktop-file-validate "$entry" 2>&1) && [[ -z $out ]] || fail "$name.desktop: $out"
      value() { sed -n "s/^$1=//p" "$entry"; }
      [[ $(value Exec) == "\"$full_bindir/$name\"" ]] || fail "$name.desktop: Exec=$(value Exec)"
      [[ $(value Icon) == "$name" ]] || fail "$name.desktop: Icon=$(value Icon)"
      if [[ $name == pointcloud || $name == vgademos ]]; then
        [[ $(value Path) == "$full_datadir" ]] || fail "$name.desktop: Path=$(value Path), not $full_datadir"
      fi
      for size in 16 22 24 32 48 64 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x$size/apps/$name.png
        # Width and height from the PNG header.
        dims=$(od -An -tu1 -j16 -N8 "$icon" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
        [[ $dims == "${size}x$size" ]] || fail "$icon: ${dims:-missing}"
      done
    done
    ;;

  *)
    echo "unknown check $check"
    exit 1
    ;;
esac
((failures == 0)) || exit 1
echo "PASS: $check"
