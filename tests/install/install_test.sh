#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an installation as a user meets it.
#   install_test.sh CHECK BUILD PREFIX VERSION FULL_BINDIR FULL_DATADIR BINDIR DATADIR EXTRA
# files:   installs BUILD into PREFIX (afresh) and compares the files with the
#          list EXTRA
# runs:    the installed programs, headless in the installed data folder, give
#          the same shots as the build's programs in the source data folder EXTRA
# version: --version names the project's version and both licences
# man_pages, desktop_entries, metainfo: they render and validate, and say what
#          they must
# documents: the copyright file, the changelogs and the README as Debian
#          wants them
# completion: bash completes each program's options and their values
# uninstall: the uninstall target removes an installation elsewhere
# Exit 0 pass, 1 fail, 77 skipped (a checking tool is not installed).
set -uo pipefail
check=$1 build=$2 prefix=$3 version=$4 full_bindir=$5 full_datadir=$6 bindir=$7 datadir=$8 extra=$9
# The demos, from the build's one list of them.
mapfile -t programs <"$build/programs.txt"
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
    # The list's lines with {name} stand for one line per program (the
    # demos and the launcher), those with {size} for one per icon size;
    # {libdir} is the build's, and its lines are the recorder plugin's.
    cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
    libdir=$(cache_value CMAKE_INSTALL_LIBDIR) recorder=$(cache_value DEMOS_RECORDER)
    while IFS= read -r line; do
      if [[ $line == *"{libdir}"* ]]; then
        [[ $recorder == ON ]] || continue
        line=${line//\{libdir\}/$libdir}
      fi
      names=(x) sizes=(x)
      [[ $line == *"{name}"* ]] && names=("${programs[@]}" vgademos)
      [[ $line == *"{size}"* ]] && sizes=(16 22 24 32 48 64 128 256)
      for name in "${names[@]}"; do
        for size in "${sizes[@]}"; do
          line2=${line//\{name\}/$name}
          echo "${line2//\{size\}/$size}"
        done
      done
    done < <(grep -v '^#' "$extra") | LC_ALL=C sort >"$work/expected"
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
    shots=(150:a.png 500:b.png 720:c.png end:end.txt)
    for program in "${programs[@]}"; do
      same_run "$program" "$program" --seed=1 --keys=700:a
    done

    # The launcher finds the installed programs and data wherever it is run.
    code=0
    (cd / && "$prefix/$bindir/vgademos" --display=none --mute --keys=5:a >"$work/out" 2>&1) || code=$?
    [[ $code == 0 ]] || { cat "$work/out"; fail "the installed launcher ended with exit code $code"; }
    code=0
    (cd / && "$prefix/$bindir/vgademos" --display=none --keys=5:ctrl-break,10:a >"$work/out" 2>&1) || code=$?
    [[ $code == 255 ]] || fail "the launcher after a Ctrl-Break: exit code $code, not 255"
    grep -q plasmascroll "$work/out" && fail "the launcher ran on after exit code 255"
    # A bad command line or no display would fail the same way for every
    # demo: said once, by the first, and the launcher stops; its own
    # messages start "vgademos:". ENV | ARGS | exit code | what it says.
    cases=(
      "| --bogus | 64 | pointcloud: unknown option --bogus"
      "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER | --mute | 69 | pointcloud: no desktop"
      "VGADEMOS_DATA=$work/none | --display=none | 66 | vgademos: cannot enter the folder"
    )
    for entry in "${cases[@]}"; do
      IFS='|' read -r environment args expected said <<<"$entry"
      read -ra environment <<<"$environment"
      read -ra args <<<"$args"
      expected=${expected// /} said=${said# }
      code=0
      (cd / && env "${environment[@]}" "$prefix/$bindir/vgademos" "${args[@]}" </dev/null \
        >"$work/out" 2>&1) || code=$?
      [[ $code == "$expected" ]] || fail "vgademos ${args[*]}: exit code $code, not $expected"
      [[ $(grep -cF -- "$said" "$work/out") == 1 ]] ||
        fail "vgademos ${args[*]} does not say \"$said\" once: $(cat "$work/out")"
      grep -vE '^(pointcloud|vgademos): |^Try ' "$work/out" | grep -q . &&
        fail "vgademos ${args[*]}: a line from another demo or without its name: $(cat "$work/out")"
    done

    # Its own --help wherever it stands, but not as the value of a demo's
    # option, which the demos take whatever it starts with.
    out=$("$prefix/$bindir/vgademos" --stop 5 --help) && [[ ${out%%$'\n'*} == "Usage: vgademos "* ]] ||
      fail "vgademos --stop 5 --help does not show the launcher's help"
    code=0
    out=$(cd / && "$prefix/$bindir/vgademos" --capture-dir --help --display=none --mute --keys=5:a 2>&1) ||
      code=$?
    [[ $code == 0 && $out != *"Usage: vgademos"* ]] ||
      fail "vgademos --capture-dir --help did not run the demos (exit code $code): $out"

    # The recorder plugin is loaded only when a recording starts, found
    # beside the installation wherever it is; without it, a recording it
    # would make is refused in one line that names its package (73), the
    # video key says so and the run goes on, and WAV needs no plugin.
    cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
    if [[ $(cache_value DEMOS_RECORDER) == ON ]]; then
      ldd "$prefix/$bindir/pointcloud" | grep -q libavcodec &&
        fail "the installed pointcloud links FFmpeg itself"
      cp -a "$prefix" "$work/moved"
      mkdir "$work/rec"
      code=0
      (cd "$work/rec" && "$work/moved/$bindir/glowblobs" --display=none --stop=100 \
        --record=a.mkv >"$work/out" 2>&1) || code=$?
      [[ $code == 0 && -s $work/rec/a.mkv ]] ||
        fail "a moved installation does not record video (exit code $code): $(cat "$work/out")"
      rm -r "$work/moved/$(cache_value CMAKE_INSTALL_LIBDIR)/vgademos"
      code=0
      (cd "$work/rec" && "$work/moved/$bindir/glowblobs" --display=none --stop=100 \
        --record=b.mp4 >"$work/out" 2>&1) || code=$?
      [[ $code == 73 && $(wc -l <"$work/out") == 1 ]] && grep -q "vgademos-recorder adds" "$work/out" ||
        fail "--record without the plugin: exit code $code, not 73 with one line: $(cat "$work/out")"
      code=0
      (cd "$work/rec" && "$work/moved/$bindir/glowblobs" --display=none --stop=300 \
        --capture-dir="$work/rec/cap" --keys=10:ctrl-alt-f5,20:ctrl-f6,200:ctrl-f6 \
        >"$work/out" 2>&1) || code=$?
      [[ $code == 0 ]] || fail "the capture keys without the plugin: exit code $code: $(cat "$work/out")"
      grep -q "no video recording: vgademos-recorder adds" "$work/out" ||
        fail "the video key without the plugin does not say what adds it: $(cat "$work/out")"
      [[ $(ls "$work/rec/cap") == glowblobs-*-001.wav ]] ||
        fail "the sound key without the plugin: $(ls "$work/rec/cap" | tr '\n' ' ')"
    fi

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
      for line in "Copyright \\(c\\) [0-9]+ the vgademos developers" "License: MIT\." \
        "with Reserved Font Name \"Terminus Font\"\." "License: .*\(OFL-1\.1\)\."; do
        grep -qxE "$line" <<<"$out" || fail "$program --version lacks the line /$line/"
      done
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
      sections=(NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES EXAMPLES COPYRIGHT "SEE ALSO"
        "EXIT STATUS")
      [[ $program == vgademos ]] || sections+=(KEYS)
      for section in "${sections[@]}"; do
        grep -qx "$section" "$work/$program.txt" || fail "$program.6 has no section $section"
      done
      # Every option of --help is in the page.
      "$prefix/$bindir/$program" --help | grep -oE '^ +(-h, )?--[a-z-]+' | grep -oE -- '--[a-z-]+' |
        while read -r option; do
          grep -qF -- "$option" "$work/$program.txt" || echo "$option"
        done >"$work/missing"
      [[ -s $work/missing ]] && fail "$program.6 lacks the options $(tr '\n' ' ' <"$work/missing")"
      # Every exit code --help names has its entry under EXIT STATUS.
      listed=" $(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$work/$program.txt" |
        grep -oE '^ {7}[0-9]+(, [0-9]+)*' | grep -oE '[0-9]+' | tr '\n' ' ')"
      for code in $("$prefix/$bindir/$program" --help | sed -n '/^Exit status:/,$p' |
        grep -oE '\b[0-9]+\b' | sort -un); do
        [[ $listed == *" $code "* ]] || fail "$program.6's EXIT STATUS lacks $code"
      done
    done
    grep -qF "$full_datadir" "$work/pointcloud.txt" || fail "pointcloud.6 does not name $full_datadir"
    for variable in DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER TERM COLORTERM TMUX XDG_PICTURES_DIR \
      XDG_DATA_HOME HOME; do
      sed -n '/^ENVIRONMENT$/,/^FILES$/p' "$work/pointcloud.txt" | grep -qE "^ +$variable( |$)" ||
        fail "pointcloud.6's ENVIRONMENT lacks $variable"
    done
    ;;

  desktop_entries)
    command -v desktop-file-validate >/dev/null ||
      { echo "SKIP: desktop-file-validate is not installed (Debian package desktop-file-utils)"; exit 77; }
    for name in "${programs[@]}" vgademos; do
      entry=$prefix/share/applications/org.vgademos.$name.desktop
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

  documents)
    doc=$prefix/share/doc/vgademos source=${extra%/data}
    # Compressed with gzip -9 -n: no name or time in the header, so the same
    # bytes every build.
    for pair in README.md:README.md.gz CHANGELOG.md:changelog.gz; do
      gz=$doc/${pair#*:}
      gzip -dc "$gz" 2>/dev/null | cmp -s - "$source/${pair%%:*}" ||
        fail "${gz##*/} does not hold ${pair%%:*}"
      header=$(od -An -tu1 -N10 "$gz" | tr -s ' ')
      [[ $header == " 31 139 8 0 0 0 0 0 2 3" ]] || fail "${gz##*/}: not from gzip -9 -n ($header)"
    done
    # The Debian changelog is the Debian package's alone.
    [[ -e $doc/changelog.Debian.gz ]] && fail "a plain installation has changelog.Debian.gz"
    debian_version=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
    [[ $debian_version == "$version"-* ]] ||
      fail "debian/changelog is for version $debian_version, not $version-N"
    grep -qE "^## $version - [0-9]{4}-[0-9]{2}-[0-9]{2}$" "$source/CHANGELOG.md" ||
      fail "CHANGELOG.md has no entry for $version"

    # The copyright file, machine-readable: paragraphs split at empty lines.
    copyright=$doc/copyright
    paragraph() {  # the paragraph whose first line is $1
      awk -v first="$1" 'BEGIN { RS = "" } index($0, first "\n") == 1 { print; exit }' "$copyright"
    }
    licence_text() {  # a licence paragraph's text as it was before indenting
      sed '1d; s/^ //; s/^\.$//' | sed 's/[[:space:]]*$//'
    }
    head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "copyright: not in the machine-readable format"
    paragraph "Files: *" | grep -qx "License: Expat" || fail "copyright: Files: * is not under Expat"
    font=$(paragraph "Files: demolib/font/*")
    grep -qx "License: OFL-1.1" <<<"$font" || fail "copyright: the font's files are not under OFL-1.1"
    grep -qF 'with Reserved Font Name "Terminus Font".' <<<"$font" ||
      fail "copyright: the font's notice lacks its Reserved Font Name"
    # The licences in full: the project's as in LICENSE, the font's as kept
    # beside it, and exactly as its package gives it where that is installed.
    sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" >"$work/mit"
    paragraph "License: Expat" | licence_text | cmp -s - "$work/mit" ||
      fail "copyright: the Expat licence is not LICENSE's"
    paragraph "License: OFL-1.1" | licence_text >"$work/ofl"
    sed 's/[[:space:]]*$//' "$source/demolib/font/OFL-1.1.txt" | cmp -s - "$work/ofl" ||
      fail "copyright: the OFL-1.1 text is not that of demolib/font/OFL-1.1.txt"
    grep -q "^SIL OPEN FONT LICENSE Version 1.1" "$work/ofl" && grep -q "^DISCLAIMER$" "$work/ofl" ||
      fail "copyright: the OFL-1.1 text is not complete"
    fonts=/usr/share/doc/console-setup-linux/copyright.fonts.gz
    if [[ -f $fonts ]]; then
      gzip -dc "$fonts" | sed 's/[[:space:]]*$//' >"$work/fonts"
      first=$(head -1 "$work/ofl") lines=$(wc -l <"$work/ofl")
      grep -A$((lines - 1)) -xF -- "$first" "$work/fonts" | head -"$lines" | cmp -s - "$work/ofl" ||
        fail "copyright: the OFL-1.1 text differs from that of $fonts"
    fi
    ;;

  metainfo)
    command -v appstreamcli >/dev/null ||
      { echo "SKIP: appstreamcli is not installed (Debian package appstream)"; exit 77; }
    metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml)
    out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
      fail "appstreamcli validate: $out"
    id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' "$metainfo")
    [[ ${metainfo##*/} == "$id.metainfo.xml" ]] || fail "${metainfo##*/} is not named after its ID $id"
    # Its launchables are the installed desktop entries, all four.
    diff <(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo" | sort) \
      <(cd "$prefix/share/applications" && ls | sort) ||
      fail "the launchables differ from the desktop entries (- launchables, + entries)"
    # Screenshots from docs/pictures; the newest release is this version.
    for picture in $(grep -o '[^/]*\.png</image>' "$metainfo" | sed 's|</image>||'); do
      [[ -f ${extra%/data}/docs/pictures/$picture ]] || fail "screenshot $picture is not in docs/pictures"
    done
    newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1)
    [[ $newest == "<release version=\"$version\"" ]] || fail "the newest release is $newest, not $version"
    ;;

  completion)
    framework=/usr/share/bash-completion/bash_completion
    [[ -f $framework ]] ||
      { echo "SKIP: bash-completion is not installed (Debian package bash-completion)"; exit 77; }
    completions=$prefix/share/bash-completion/completions
    for program in "${programs[@]}"; do
      [[ $(readlink "$completions/$program") == vgademos ]] ||
        fail "the completion for $program is not the launcher's"
    done
    mkdir -p "$work/files/folder"
    touch "$work/files/"{frame.png,screen.TXT,sound.wav,video.mkv}
    # LINE as typed (a trailing space: a new word) | what Tab offers, sorted;
    # each once (a wrapped help line is no option of its own).
    # Bash cuts words at = and : too, as COMP_WORDBREAKS has them.
    cases=(
      "pointcloud --disp|--display="
      "plasmascroll --display=|none terminal window"
      "glowblobs --display t|terminal"
      "pointcloud --scaling |integer sharp"
      "pointcloud --terminal-graphics=s|sixels symbols"
      "pointcloud -- --d|"
      "pointcloud --shot |end:"
      "pointcloud --shot=5:|folder frame.png screen.TXT"
      "pointcloud --shot 5:f|folder frame.png"
      "glowblobs --dump |end:"
      "glowblobs --dump=5:|folder"
      "glowblobs --record |folder sound.wav video.mkv"
      "glowblobs --audio-out=|folder sound.wav"
      "plasmascroll --capture-dir |folder"
      "glowblobs --replay |folder frame.png screen.TXT sound.wav video.mkv"
      "pointcloud --save-replay=f|folder frame.png"
      "plasmascroll --se|--seed="
      "pointcloud --ke|--keys="
      "glowblobs --st|--stop= --study"
      "pointcloud --h|--heap-limit= --help"
      "vgademos --ke|--keys="
      "pointcloud --se|"
      "vgademos --se|--seed="
      "vgademos --vers|--version"
      "vgademos --terminal-q|--terminal-quality="
    )
    for entry in "${cases[@]}"; do
      line=${entry%%|*} expected=${entry#*|}
      got=$(cd "$work/files" && PATH=$prefix/$bindir:$PATH bash -c '
        set -f
        source "$1" && source "$2" || exit 1
        line=$3 COMP_WORDS=()
        for word in $line; do
          while [[ -n $word && $word =~ ^([=:]+|[^=:]+)(.*)$ ]]; do
            COMP_WORDS+=("${BASH_REMATCH[1]}") word=${BASH_REMATCH[2]}
          done
        done
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
        _vgademos "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" \
          2>/dev/null
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd" "' \
        _ "$framework" "$completions/vgademos" "$line")
      [[ $got == "$expected" ]] || fail "completing \"$line\": \"$got\", not \"$expected\""
    done
    # Every value offered is one the programs take.
    for option in display scaling terminal-graphics terminal-quality; do
      for value in $(sed -n "/^    --$option)/,/;;/s/.*compgen -W '\([^']*\)'.*/\1/p" \
        "$completions/vgademos"); do
        "$prefix/$bindir/pointcloud" "--$option=$value" --help >/dev/null 2>&1 ||
          fail "the completion offers --$option=$value, which pointcloud refuses"
      done
    done
    ;;

  uninstall)
    # The uninstall target removes what the installation put there and the
    # folders it made, and leaves what was there before: a file of another
    # program and an empty folder.
    other=$work/other
    mkdir -p "$other/share/applications" "$other/share/man/man1"
    touch "$other/share/applications/other.desktop"
    cmake --install "$build" --prefix "$other" >"$work/log" 2>&1 || { cat "$work/log"; fail "cmake --install failed"; }
    [[ -x $other/$bindir/pointcloud ]] || fail "nothing installed into $other"
    cmake --build "$build" --target uninstall >"$work/log" 2>&1 || { cat "$work/log"; fail "uninstall failed"; }
    left=$(cd "$other" && find . -mindepth 1 | LC_ALL=C sort | paste -sd' ')
    [[ $left == "./share ./share/applications ./share/applications/other.desktop ./share/man ./share/man/man1" ]] ||
      fail "after uninstall: $left"
    ;;

  *)
    echo "unknown check $check"
    exit 1
    ;;
esac
((failures == 0)) || exit 1
echo "PASS: $check"
