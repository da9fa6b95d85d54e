#!/usr/bin/env python3
"""Draws the start-point direction arrows (24 x 24 RGBA PNGs, pointing east):
direction-e-blue.png for a chosen start, direction-e-grey.png for the default.
Run from this folder: python3 make_direction.py (standard library only)."""
import struct
import zlib

N = 24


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


def inside(x, y):
    # A shaft from the centre eastwards and a head at the east end; the
    # picture is centred on the start vertex, so the arrow leaves it.
    cx, cy = x + 0.5, y + 0.5
    if 11.0 <= cx <= 17.0 and abs(cy - 12.0) <= 1.6:
        return True
    # head: a triangle from x 15 to 23, half height shrinking to 0
    if 15.0 <= cx <= 23.0 and abs(cy - 12.0) <= (23.0 - cx) * 0.75:
        return True
    # a ring around the vertex
    d2 = (cx - 12.0) ** 2 + (cy - 12.0) ** 2
    return 6.0 <= d2 <= 12.0


def draw(path, colour):
    rgba = bytearray(N * N * 4)
    for y in range(N):
        for x in range(N):
            if inside(x, y):
                i = (y * N + x) * 4
                rgba[i:i + 4] = bytes(colour)
            else:
                # a white halo one pixel wide keeps the arrow readable on dark
                # and busy backgrounds
                near = any(inside(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
                if near:
                    i = (y * N + x) * 4
                    rgba[i:i + 4] = bytes((255, 255, 255, 160))
    png(path, rgba)


draw("direction-e-blue.png", (0, 90, 230, 255))
draw("direction-e-grey.png", (128, 128, 128, 255))
