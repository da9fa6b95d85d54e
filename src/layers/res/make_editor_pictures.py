#!/usr/bin/env python3
"""Draws the layer settings editor's scan-pattern and cut-type pictures.
The scan pictures carry arrows, so that the editor's turning and mirroring of
them can be seen; none of them is symmetric under a horizontal flip. Run from
this folder:
    python3 make_editor_pictures.py
Writes bidirectional.png, unidirectional.png, offsetfill.png (128 x 128) and
type_cut.png, type_fill.png, type_offset_fill.png, type_image.png (32 x 32),
all 8-bit RGBA in the ink colour #232629 on a transparent background."""
import math
import struct
import zlib

INK = (0x23, 0x26, 0x29)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    L2 = dx * dx + dy * dy
    t = 0.0 if L2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / L2))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def inside(px, py, poly):
    c = False
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
            c = not c
    return c


def render(size, strokes, fills, width):
    """strokes: list of polylines [(x, y), ...]; fills: list of polygons.
    Coordinates in pixels. Returns rows of RGBA bytes."""
    segs = []
    for line in strokes:
        for a, b in zip(line, line[1:]):
            segs.append((a[0], a[1], b[0], b[1]))
    half = width / 2.0
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            a = 0.0
            if segs:
                d = min(seg_dist(cx, cy, *s) for s in segs)
                a = max(0.0, min(1.0, half + 0.5 - d))
            if a < 1.0 and fills:
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        if any(inside(px, py, p) for p in fills):
                            hits += 1
                a = max(a, hits / 16.0)
            row += bytes(INK) + bytes([round(255 * a)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def arrow_head(tipx, tipy, direction, length, half_width):
    """A filled triangle pointing along direction (+1 right, -1 left)."""
    bx = tipx - direction * length
    return [(tipx, tipy), (bx, tipy - half_width), (bx, tipy + half_width)]


def bidirectional():
    # A back-and-forth scan starting at the top left: right, down, left, ...
    rows = [20, 44, 68, 92, 116]
    left, right = 14, 114
    line, heads = [], []
    for i, y in enumerate(rows):
        d = 1 if i % 2 == 0 else -1
        a, b = (left, right) if d > 0 else (right, left)
        line += [(a, y), (b, y)]
        heads.append(arrow_head((a + b) / 2 + d * 10, y, d, 14, 7))
    return [line], heads


def unidirectional():
    # Every row runs to the right; the return moves are dashed.
    rows = [20, 44, 68, 92, 116]
    left, right = 14, 114
    strokes, heads = [], []
    for i, y in enumerate(rows):
        strokes.append([(left, y), (right - 12, y)])
        heads.append(arrow_head(right, y, 1, 14, 7))
        if i + 1 < len(rows):
            ny = rows[i + 1]
            # dashed diagonal back to the left end of the next row
            n = 6
            for k in range(0, n, 2):
                t0, t1 = k / n, (k + 1) / n
                strokes.append([(right - 12 + (left - right + 12) * t0, y + (ny - y) * t0),
                                (right - 12 + (left - right + 12) * t1, y + (ny - y) * t1)])
    return strokes, heads


def offsetfill():
    # Concentric outlines with one arrow on the outer ring, pointing right.
    strokes = []
    for inset in (10, 30, 50):
        a, b = inset, 128 - inset
        strokes.append([(a, a), (b, a), (b, b), (a, b), (a, a)])
    heads = [arrow_head(74, 10, 1, 14, 7)]
    return strokes, heads


def type_cut():
    return [[(5, 5), (27, 5), (27, 27), (5, 27), (5, 5)]], []


def type_fill():
    s = [[(5, 5), (27, 5), (27, 27), (5, 27), (5, 5)]]
    for y in (10, 14, 18, 22):
        s.append([(8, y), (24, y)])
    return s, []


def type_offset_fill():
    return [[(4, 4), (28, 4), (28, 28), (4, 28), (4, 4)],
            [(10, 10), (22, 10), (22, 22), (10, 22), (10, 10)]], []


def type_image():
    frame = [[(4, 6), (28, 6), (28, 26), (4, 26), (4, 6)]]
    mountain = [(6, 25), (14, 14), (19, 20), (22, 17), (27, 25)]
    sun = [(22 + 3 * math.cos(k * math.pi / 8), 11 + 3 * math.sin(k * math.pi / 8)) for k in range(16)]
    return frame, [mountain, sun]


PICTURES = [
    ("bidirectional.png", 128, bidirectional, 5.0),
    ("unidirectional.png", 128, unidirectional, 5.0),
    ("offsetfill.png", 128, offsetfill, 5.0),
    ("type_cut.png", 32, type_cut, 2.0),
    ("type_fill.png", 32, type_fill, 2.0),
    ("type_offset_fill.png", 32, type_offset_fill, 2.0),
    ("type_image.png", 32, type_image, 2.0),
]

for name, size, draw, width in PICTURES:
    strokes, fills = draw()
    with open(name, "wb") as f:
        f.write(png(size, render(size, strokes, fills, width)))
