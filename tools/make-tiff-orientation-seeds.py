#!/usr/bin/env python3
"""Writes small uncompressed TIFF seeds with orientations 2-8 at 1, 4, 8 and 24 bits for
the TIFF fuzz target's corpus (sizes 1x1, 7x3 and 9x1 in turn)."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/tiff_decode"
os.makedirs(out, exist_ok=True)

SIZES = [(1, 1), (7, 3), (9, 1)]


def rows(width, height, bits):
    row_bytes = (width * bits + 7) // 8
    return bytes((x * 37 + y * 101 + bits) & 0xFF for y in range(height) for x in range(row_bytes))


def tiff(width, height, bits, orientation):
    samples = 3 if bits == 24 else 1
    per_sample = 8 if bits == 24 else bits
    photometric = {1: 1, 4: 3, 8: 1, 24: 2}[bits]
    pixels = rows(width, height, bits)
    extra = b""
    entries = []
    # Values that do not fit the entry go after the pixels.
    data_at = 8 + len(pixels)

    def tag(code, kind, count, value):
        entries.append((code, kind, count, value))

    tag(256, 3, 1, width)
    tag(257, 3, 1, height)
    if samples == 3:
        bps_at = data_at + len(extra)
        extra += struct.pack("<3H", 8, 8, 8)
        tag(258, 3, 3, bps_at)
    else:
        tag(258, 3, 1, per_sample)
    tag(259, 3, 1, 1)
    tag(262, 3, 1, photometric)
    tag(273, 4, 1, 8)
    tag(274, 3, 1, orientation)
    tag(277, 3, 1, samples)
    tag(278, 3, 1, height)
    tag(279, 4, 1, len(pixels))
    if photometric == 3:
        n = 1 << bits
        map_at = data_at + len(extra)
        extra += b"".join(struct.pack("<H", (i * 4099 * (c + 1)) & 0xFFFF) for c in range(3) for i in range(n))
        tag(320, 3, 3 * n, map_at)
    ifd_at = data_at + len(extra)
    ifd_at += ifd_at & 1
    body = pixels + extra + b"\0" * (ifd_at - data_at - len(extra))
    ifd = struct.pack("<H", len(entries))
    for code, kind, count, value in sorted(entries):
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 and count == 1 else struct.pack("<I", value)
        ifd += struct.pack("<HHI", code, kind, count) + packed
    ifd += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", ifd_at) + body + ifd


index = 0
for orientation in range(2, 9):
    for bits in (1, 4, 8, 24):
        width, height = SIZES[index % len(SIZES)]
        index += 1
        name = "orient%d_%dbit_%dx%d.tif" % (orientation, bits, width, height)
        with open(os.path.join(out, name), "wb") as f:
            f.write(tiff(width, height, bits, orientation))
