#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/spdx.sh on a small checkout: which files it lists as lacking the
# licence line, where --fix puts it, and what it leaves alone.
#   spdx_test.sh SPDX_SH
# Exit 0 pass, 1 fail, 77 skipped (no git).
set -uo pipefail
spdx=$1
command -v git >/dev/null || { echo "SKIP: git is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
line='SPDX-License-Identifier: MIT'

cd "$work" && git init -q . && mkdir -p src node_modules/lib
printf 'int a;\n' >src/a.cpp
printf '#!/bin/sh\necho hi\n' >run.sh && chmod 755 run.sh
printf '#!/usr/bin/env python3\nprint(1)\n' >tool
printf '# %s\nset(x 1)\n' "$line" >ok.cmake
printf '<!DOCTYPE html>\n<p>x</p>\n' >page.html
printf 'p { color: red; }\n' >style.css
printf '// SPDX-License-Identifier: Apache-2.0\nvar v;\n' >vendor.js
printf '// Written by a generator. DO NOT EDIT.\nint g;\n' >gen.h
printf 'var m;\n' >node_modules/lib/index.js
printf '# Notes\n' >notes.md
printf '{}\n' >data.json
git add -A && git add -f node_modules
printf 'int u;\n' >untracked.cpp

code=0
listed=$("$spdx" "$work" 2>/dev/null) || code=$?
[[ $code == 1 ]] || fail "a checkout with files lacking the line: exit code $code, not 1"
expected='another licence, left alone: vendor.js
page.html
run.sh
src/a.cpp
style.css
tool'
[[ $listed == "$expected" ]] || fail "listed:
$listed
expected:
$expected"

"$spdx" --fix "$work" >/dev/null || fail "--fix failed"
# file | its text after --fix
cases=(
  "src/a.cpp|// $line
int a;"
  "run.sh|#!/bin/sh
# $line
echo hi"
  "tool|#!/usr/bin/env python3
# $line
print(1)"
  "page.html|<!DOCTYPE html>
<!-- $line -->
<p>x</p>"
  "style.css|/* $line */
p { color: red; }"
  "ok.cmake|# $line
set(x 1)"
  "vendor.js|// SPDX-License-Identifier: Apache-2.0
var v;"
  "gen.h|// Written by a generator. DO NOT EDIT.
int g;"
  "node_modules/lib/index.js|var m;"
  "untracked.cpp|int u;"
)
for entry in "${cases[@]}"; do
  file=${entry%%|*} want=${entry#*|}
  got=$(cat "$file")
  [[ $got == "$want" ]] || fail "$file after --fix:
$got"
done
[[ -x run.sh ]] || fail "--fix lost run.sh's executable bit"
code=0
"$spdx" "$work" >/dev/null 2>&1 || code=$?
[[ $code == 0 ]] || fail "after --fix: exit code $code, not 0"
"$spdx" --fix "$work" >/dev/null && [[ $(cat src/a.cpp) == "// $line
int a;" ]] || fail "a second --fix changed src/a.cpp"

((failures == 0)) || exit 1
echo "PASS"
