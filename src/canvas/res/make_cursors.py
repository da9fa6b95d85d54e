#!/usr/bin/env python3
"""Draws the canvas tool cursor pictures (32 x 32 RGBA PNGs): black strokes
with a white halo so that they show on light and dark backgrounds.
Run from this folder: python3 make_cursors.py (standard library only)."""
import math
import struct
import zlib

N = 32


def png(path, rgba):
    raw = b"".join(b"\x00" + bytes(rgba[y * N * 4:(y + 1) * N * 4]) for y in range(N))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Pic:
    def __init__(self):
        self.ink = set()

    def dot(self, x, y):
        if 0 <= x < N and 0 <= y < N:
            self.ink.add((int(x), int(y)))

    def line(self, x0, y0, x1, y1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for i in range(steps + 1):
            t = i / steps
            self.dot(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t))

    def circle(self, cx, cy, r, a0=0.0, a1=360.0):
        for i in range(360):
            a = a0 + (a1 - a0) * i / 359.0
            self.dot(round(cx + r * math.cos(math.radians(a))), round(cy - r * math.sin(math.radians(a))))

    def rect(self, x0, y0, x1, y1):
        self.line(x0, y0, x1, y0)
        self.line(x1, y0, x1, y1)
        self.line(x1, y1, x0, y1)
        self.line(x0, y1, x0, y0)

    def fill(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y)

    def cross(self, cx, cy, r=6, gap=2):
        self.line(cx - r, cy, cx - gap, cy)
        self.line(cx + gap, cy, cx + r, cy)
        self.line(cx, cy - r, cx, cy - gap)
        self.line(cx, cy + gap, cx, cy + r)

    def save(self, path):
        rgba = [0] * (N * N * 4)
        halo = set()
        for (x, y) in self.ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    halo.add((x + dx, y + dy))
        for (x, y) in halo:
            if 0 <= x < N and 0 <= y < N:
                rgba[(y * N + x) * 4:(y * N + x) * 4 + 4] = [255, 255, 255, 255]
        for (x, y) in self.ink:
            rgba[(y * N + x) * 4:(y * N + x) * 4 + 4] = [0, 0, 0, 255]
        png(path, rgba)


def point():
    p = Pic(); p.cross(16, 16); return p


def make(name, extra=None, base=point):
    p = base()
    if extra:
        extra(p)
    p.save(name)


make("PointCursor.png")
make("IntersectionCursor.png", lambda p: (p.line(20, 20, 28, 28), p.line(28, 20, 20, 28)))
make("LineCursor.png", lambda p: p.line(20, 28, 30, 18))
make("LineCenter.png", lambda p: (p.line(19, 27, 29, 27), p.fill(23, 25, 25, 29)))
make("PointCursor-Fillet.png", lambda p: p.circle(20, 28, 8, 0, 90))
make("FilletCursor-NoCurved.png", lambda p: (p.circle(24, 24, 5), p.line(20, 28, 28, 20)))
make("FilletCursor-NoSpace.png", lambda p: (p.line(19, 22, 29, 22), p.line(19, 27, 29, 27), p.line(24, 19, 24, 30)))
make("PointCursor-Corner.png", lambda p: (p.line(20, 20, 20, 29), p.line(20, 29, 29, 29)))
make("BendCursor.png", lambda p: p.circle(16, 24, 8, 200, 340), base=lambda: (lambda q: (q.cross(16, 10, 5, 1), q)[1])(Pic()))
rot = Pic(); rot.line(2, 2, 10, 2); rot.line(2, 2, 2, 10); rot.line(2, 2, 12, 12); rot.circle(14, 14, 10, 100, 350)
rot.line(23, 9, 24, 14); rot.line(24, 14, 28, 11); rot.save("Cursor-TwoPointRot.png")
inv = Pic(); inv.circle(8, 8, 6); inv.line(4, 12, 12, 4); inv.save("CursorInvalid.png")
tab = Pic(); tab.cross(8, 8, 6, 0); tab.rect(14, 14, 26, 20); tab.fill(18, 14, 22, 20); tab.save("CursorInsertTab.png")
mv = Pic(); mv.cross(8, 8, 6, 0); mv.line(2, 8, 4, 6); mv.line(2, 8, 4, 10); mv.line(14, 8, 12, 6); mv.line(14, 8, 12, 10)
mv.line(8, 2, 6, 4); mv.line(8, 2, 10, 4); mv.line(8, 14, 6, 12); mv.line(8, 14, 10, 12); mv.save("CursorMoveTab.png")
trim = Pic(); trim.line(11, 11, 24, 4); trim.line(11, 11, 24, 18); trim.circle(26, 4, 3); trim.circle(26, 18, 3)
trim.save("TrimCursor.png")
bc = Pic()
for x in (1, 2, 4, 7, 8, 10, 13, 15, 16, 19, 21, 22):
    bc.line(x, 1, x, 14)
bc.save("barcode.png")
