#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Splits a callgrind profile of a program's frames into the effect's own
instructions and the platform's, per frame.

  callgrind_split.py PROFILE NAMESPACE

PROFILE is a callgrind.out written with --toggle-collect on the program's
frame function and --compress-strings=no --compress-pos=no; NAMESPACE is the
program's ("pointcloud::"). The platform is every call from the program's
code into demolib (inclusive) and the code of demolib's public headers
inlined into the program's, found by source file; PutPixel stays with the
effect, being the plain store to video memory the program would make
itself. Frames are the calls of WaitRetrace.

Prints "frames effect platform percent" (instructions per frame, platform
share of the total) and, on stderr, the platform's largest parts."""
import collections
import os
import re
import sys

HEADERS = os.sep + os.path.join("demolib", "include", "demolib") + os.sep
EFFECT_INLINE = ("PutPixel",)


def effect_lines(path, cache={}):
    """Lines of the header's inline functions that count as the effect's."""
    if path not in cache:
        lines = set()
        try:
            text = open(path).read().split("\n")
        except OSError:
            text = []
        for i, line in enumerate(text):
            if re.match(r"inline .*\b(" + "|".join(EFFECT_INLINE) + r")\(", line):
                j = i
                while j < len(text) and text[j] != "}":
                    j += 1
                lines.update(range(i + 1, j + 2))
        cache[path] = lines
    return cache[path]


def parse(path, program):
    fl = fn = cur = callee = ""
    pending = None
    total = frames = 0
    platform = collections.Counter()
    located = False  # any of the program's own code with a source line
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            key, _, value = line.partition("=")
            if key == "fl":
                fl = cur = value
            elif key in ("fi", "fe"):
                cur = value
            elif key == "fn":
                fn, cur = value, fl
            elif key == "cfn":
                callee = value
            elif key == "calls":
                pending = (callee, int(value.split()[0]))
            elif line.startswith(("summary:", "totals:")):
                total = int(line.split()[1])
            elif line[0].isdigit():
                fields = line.split()
                position, cost = int(fields[0]), int(fields[1]) if len(fields) > 1 else 0
                in_header = HEADERS in cur
                located = located or (fn.startswith(program) and cur != "???")
                if pending is not None:
                    target, calls = pending
                    pending = None
                    if target.startswith("demolib::WaitRetrace"):
                        frames += calls
                    if fn.startswith(program) and (target.startswith("demolib::") or in_header):
                        platform[target] += cost
                elif fn.startswith(program) and in_header:
                    if position not in effect_lines(cur):
                        platform["inline " + os.path.basename(cur)] += cost
    return total, platform, max(frames, 1), located


def main():
    total, platform, frames, located = parse(sys.argv[1], sys.argv[2])
    if not located:
        # Without line information the inlined platform code would count as
        # the effect's, and the split would look better than it is.
        sys.exit(f"{sys.argv[1]}: the program has no line information; build it "
                 "with -g (the default RelWithDebInfo build does)")
    plat = sum(platform.values())
    print(f"{frames} {(total - plat) / frames:.0f} {plat / frames:.0f} "
          f"{100.0 * plat / max(total, 1):.1f}")
    for name, cost in platform.most_common(6):
        print(f"  {cost / frames:10.0f}  {name}", file=sys.stderr)


main()
