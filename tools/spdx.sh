#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists the project's own source, script and CMake files that lack an
# "SPDX-License-Identifier: MIT" line in their first lines; with --fix adds
# it, as a comment in the file's own syntax, first or after a shebang (or
# an XML declaration, an HTML doctype).
#   tools/spdx.sh [--fix] [DIR]    (DIR: a git checkout, default this one)
# The files are those git tracks. Left out: third-party code (node_modules,
# a file that names another licence, which is listed apart and never
# changed), generated files (marked "DO NOT EDIT" or "@generated") and what
# is not code (documentation, pictures, data, JSON).
# Exit 0 when every file has the line (or --fix added it), 1 when some lack
# it, 64 for a bad command line.
set -euo pipefail
fix=false dir=
for arg; do
  case $arg in
    --fix) fix=true ;;
    -h | --help) sed -n '3,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "spdx.sh: unknown option $arg (try --help)" >&2; exit 64 ;;
    *) [[ -z $dir ]] || { echo "spdx.sh: one folder only" >&2; exit 64; }; dir=$arg ;;
  esac
done
dir=${dir:-$(dirname "$0")/..}
cd "$dir"
git rev-parse --git-dir >/dev/null 2>&1 || { echo "spdx.sh: $dir is not a git checkout" >&2; exit 64; }

licence='SPDX-License-Identifier: MIT'
head_lines=5

# The comment a file's line is written in; nothing for a file that is not
# code of the project.
comment_for() {
  local file=$1 first
  case $file in
    node_modules/* | */node_modules/*) return ;;
    *.cpp | *.cc | *.c | *.h | *.hpp | *.h.in | *.js | *.mjs) echo "// $licence" ;;
    *.css) echo "/* $licence */" ;;
    *.html | *.svg | *.xml | *.xml.in) echo "<!-- $licence -->" ;;
    *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt) echo "# $licence" ;;
    */bash-completion/*) echo "# $licence" ;;  # sourced by bash, no shebang
    *)
      # Other scripts by their shebang.
      IFS= read -r first <"$file" 2>/dev/null || return 0
      [[ $first == '#!'* ]] && echo "# $licence"
      ;;
  esac
  return 0
}

missing=() others=()
while IFS= read -r -d '' file; do
  [[ -f $file && ! -L $file ]] || continue
  comment=$(comment_for "$file")
  [[ -n $comment ]] || continue
  top=$(head -n "$head_lines" "$file")
  grep -qE 'DO NOT EDIT|@generated' <<<"$top" && continue
  grep -qF "$licence" <<<"$top" && continue
  if grep -q 'SPDX-License-Identifier:' <<<"$top"; then
    others+=("$file")
    continue
  fi
  missing+=("$file")
  $fix || continue
  IFS= read -r first <"$file" || first=
  # After a line that must stay first; else at the top.
  if [[ $first == '#!'* || $first == '<?xml'* || $first == '<!DOCTYPE'* || $first == '<!doctype'* ]]; then
    { printf '%s\n%s\n' "$first" "$comment"; tail -n +2 "$file"; } >"$file.spdx"
  else
    { printf '%s\n' "$comment"; cat "$file"; } >"$file.spdx"
  fi
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
done < <(git ls-files -z)

for file in "${others[@]}"; do echo "another licence, left alone: $file"; done
if $fix; then
  ((${#missing[@]} == 0)) || printf 'added: %s\n' "${missing[@]}"
  exit 0
fi
((${#missing[@]} == 0)) && exit 0
printf '%s\n' "${missing[@]}"
echo "spdx.sh: ${#missing[@]} files lack \"$licence\" (tools/spdx.sh --fix adds it)" >&2
exit 1
