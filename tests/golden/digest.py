#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints one digest line per output file: PNGs by their pixels and palette
(IHDR, PLTE and the inflated image data), so ancillary chunks such as pHYs
do not count; every other file by its bytes."""
import hashlib
import struct
import sys
import zlib


def png_digest(data):
    pos, parts, idat = 8, [], b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind in (b"IHDR", b"PLTE"):
            parts.append(kind + body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    parts.append(zlib.decompress(idat))
    return hashlib.sha256(b"".join(parts)).hexdigest()


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\x89PNG"):
        digest = png_digest(data)
    else:
        digest = hashlib.sha256(data).hexdigest()
    print(path.rsplit("/", 1)[-1], digest)
