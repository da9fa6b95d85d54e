#!/usr/bin/env python3
"""Draws the device-type logos compiled into the program.

Each logo is a small badge: a rounded square in the type's colour with a
lighter ring inside, written as an RGBA PNG with nothing but the standard
library. Run from this folder: python3 make_logos.py
"""
import struct
import zlib

# file name (below this folder), side in pixels, RGB colour
LOGOS = [
    ("icons/ghostie.png", 64, (150, 150, 160)),
    ("graphics/cancam_logo.png", 64, (200, 60, 50)),
    ("icons/kestrelux-square-256.png", 256, (40, 90, 160)),
    ("icons/gerbil_logo.png", 64, (170, 120, 60)),
    ("icons/grbl_logo.png", 64, (40, 140, 70)),
    ("icons/linuxcnc_logo.png", 64, (60, 60, 60)),
    ("icons/marlin_logo.png", 64, (30, 100, 180)),
    ("icons/smoothie-icon.png", 64, (230, 150, 40)),
    ("icons/BSL_logo.png", 64, (120, 40, 140)),
    ("icons/Cubiio-Logo.png", 64, (20, 170, 190)),
    ("icons/quorren-logo-w.png", 64, (235, 235, 235)),
    ("icons/fabcreator_logo_2.png", 64, (210, 90, 140)),
    ("icons/ilaser-icon.png", 64, (90, 70, 200)),
    ("icons/JCZ_logo.png", 64, (180, 30, 30)),
    ("icons/ruida_logo.png", 64, (220, 40, 40)),
    ("icons/topwisdom_logo.png", 64, (20, 80, 120)),
    ("icons/trocen_logo.png", 64, (240, 190, 20)),
    ("icons/XTool_logo.png", 64, (25, 25, 30)),
]


def badge(side, rgb):
    r0 = side * 0.18          # corner radius
    ring_out = side * 0.32
    ring_in = side * 0.22
    c = (side - 1) / 2.0
    light = tuple(min(255, v + (255 - v) * 3 // 4) if sum(rgb) < 600 else v // 2 for v in rgb)
    rows = []
    for y in range(side):
        row = bytearray([0])   # filter type none
        for x in range(side):
            # inside the rounded square?
            dx = max(r0 - x, 0, x - (side - 1 - r0))
            dy = max(r0 - y, 0, y - (side - 1 - r0))
            inside = dx * dx + dy * dy <= r0 * r0
            if not inside:
                row += bytes((0, 0, 0, 0))
                continue
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            colour = light if ring_in <= d <= ring_out else rgb
            row += bytes(colour) + b"\xff"
        rows.append(bytes(row))
    return b"".join(rows)


def png(side, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    import os
    for name, side, rgb in LOGOS:
        os.makedirs(os.path.dirname(name), exist_ok=True)
        with open(name, "wb") as f:
            f.write(png(side, badge(side, rgb)))
