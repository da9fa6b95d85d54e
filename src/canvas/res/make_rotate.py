#!/usr/bin/env python3
"""Draws the selection tool's rotate pictures: the rotate handle picture
(128 x 128, an arc with two arrow heads about the picture's top-right
corner, drawn for the lower-left handle and mirrored for the others) and
the four rotate cursors (24 x 24, hot spot at the centre, the arc bowing
towards the named corner). Run from this folder: python3 make_rotate.py
(standard library only)."""
import math
import struct
import zlib


def png(path, n, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * n * 4:(y + 1) * n * 4]) for y in range(n))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def draw(path, n, cx, cy, r, a0, a1, width, halo):
    """An arc about (cx, cy) from angle a0 to a1 (degrees, y up) with an
    arrow head at each end; black strokes of `width` with a white halo."""
    ink = set()

    def disc(x, y, rad):
        for yy in range(int(y - rad) - 1, int(y + rad) + 2):
            for xx in range(int(x - rad) - 1, int(x + rad) + 2):
                if (xx - x) ** 2 + (yy - y) ** 2 <= rad * rad and 0 <= xx < n and 0 <= yy < n:
                    ink.add((xx, yy))

    def line(x0, y0, x1, y1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for i in range(steps + 1):
            t = i / steps
            disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2.0)

    def pt(a, rad):
        return cx + rad * math.cos(math.radians(a)), cy - rad * math.sin(math.radians(a))

    for i in range(181):
        a = a0 + (a1 - a0) * i / 180.0
        x, y = pt(a, r)
        disc(x, y, width / 2.0)
    head = r * 0.35
    for a, sign in ((a0, 1), (a1, -1)):
        tip = pt(a - sign * 8, r)
        for off in (-1, 1):
            bx, by = pt(a + sign * 10, r + off * head)
            line(tip[0], tip[1], bx, by)
    rgba = [0] * (n * n * 4)
    ring = set()
    for (x, y) in ink:
        for dx in range(-halo, halo + 1):
            for dy in range(-halo, halo + 1):
                ring.add((x + dx, y + dy))
    for (x, y) in ring:
        if 0 <= x < n and 0 <= y < n:
            rgba[(y * n + x) * 4:(y * n + x) * 4 + 4] = [255, 255, 255, 255]
    for (x, y) in ink:
        rgba[(y * n + x) * 4:(y * n + x) * 4 + 4] = [0, 0, 0, 255]
    png(path, n, rgba)


# The handle picture: about the top-right corner, bowing to the lower left.
draw("rotate-128.png", 128, 128, 0, 84, 190, 260, 12, 4)
# The cursors: about the centre, bowing towards the corner in the name.
for name, mid in (("upperleft", 135), ("upperright", 45), ("lowerleft", 225), ("lowerright", 315)):
    draw("cursor-rotate-%s.png" % name, 24, 12, 12, 8, mid - 55, mid + 55, 2, 1)
