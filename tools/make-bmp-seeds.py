#!/usr/bin/env python3
"""Writes the small BMP seed files of the BMP fuzz targets' corpora."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/bmp_decode"
os.makedirs(out, exist_ok=True)


def info(size, w, h, bits, comp=0, clr=0, extra=b""):
    head = struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, comp, 0, 2835, 2835, clr, 0)
    return head + extra + b"\0" * max(0, size - 40 - len(extra))


def bmp(name, header, palette, rows, packed=False):
    body = header + palette
    data = body + rows
    if not packed:
        data = b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, 14 + len(body)) + data
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


grey = lambda n: b"".join(bytes([i * 255 // (n - 1)] * 3 + [0]) for i in range(n))
bmp("rgb24.bmp", info(40, 3, 2, 24), b"", bytes(range(24)))
bmp("pal8.bmp", info(40, 4, 2, 8, clr=4), grey(4), bytes([0, 1, 2, 3, 3, 2, 1, 0]))
bmp("pal1.bmp", info(40, 9, 2, 1), grey(2), bytes([0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0]))
bmp("pal4.bmp", info(40, 3, 2, 4), grey(16), bytes([0x12, 0x30, 0, 0, 0xFE, 0xD0, 0, 0]))
bmp("rle8.bmp", info(40, 6, 3, 8, comp=1, clr=4), grey(4),
    bytes([3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 2, 1, 1, 0, 1]))
bmp("rle4.bmp", info(40, 6, 3, 4, comp=2), grey(16),
    bytes([4, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 1]))
bmp("bitfields565.bmp", info(40, 2, 2, 16, comp=3, extra=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
    b"", struct.pack("<HHHH", 0xF800, 0x07E0, 0x001F, 0xFFFF))
bmp("rgb555.bmp", info(40, 2, 1, 16), b"", struct.pack("<HH", 0x7FFF, 0x001F))
bmp("argb32.bmp", info(40, 2, 1, 32), b"", bytes([1, 2, 3, 4, 5, 6, 7, 8]))
bmp("bitfields32.bmp", info(40, 2, 1, 32, comp=3, extra=struct.pack("<III", 0xFF0000, 0xFF00, 0xFF)),
    b"", bytes([1, 2, 3, 4, 5, 6, 7, 8]))
bmp("v5pal8.bmp", info(124, 2, 2, 8, clr=2), grey(2), bytes([0, 1, 0, 0, 1, 0, 0, 0]))
bmp("topdown24.bmp", info(40, 1, -2, 24), b"", bytes([1, 2, 3, 0, 4, 5, 6, 0]))
os2 = struct.pack("<IHHHH", 12, 2, 2, 1, 8)
bmp("os2pal8.bmp", os2, b"".join(bytes([i, i, i]) for i in range(256)), bytes([0, 1, 0, 0, 2, 3, 0, 0]))
bmp("packed24.dib", info(40, 1, 1, 24), b"", bytes([9, 8, 7, 0]), packed=True)
