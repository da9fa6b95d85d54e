#!/usr/bin/env python3
"""Draws the sample picture that the layer settings editor's image page shows
before it renders the sample in the chosen image mode. The picture needs
smooth grey ramps and soft shapes, so that threshold, dithering, halftone and
greyscale modes each look different on it. Run from this folder:
    python3 make_dither_preview.py
Writes DitherPreview.png (240 x 96, 8-bit grey)."""
import math
import struct
import zlib

WIDTH, HEIGHT = 240, 96
RAMP_TOP = 80  # the bottom strip is a plain left-to-right ramp


def smoothstep(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def grey(x, y):
    """Brightness 0..1 of one pixel."""
    if y >= RAMP_TOP:
        return x / (WIDTH - 1)
    # Background: a soft diagonal ramp from light (top left) to mid grey.
    v = 0.92 - 0.45 * (x / WIDTH) * 0.7 - 0.45 * (y / RAMP_TOP) * 0.3
    # Soft dark blobs of several sizes (Gaussian falloff).
    for cx, cy, r, depth in ((40, 38, 22, 0.85), (112, 24, 12, 0.6),
                             (96, 58, 8, 0.5)):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        v -= depth * math.exp(-d2 / (2 * r * r))
    # A bright disc with a soft rim, shaded from its centre outwards.
    cx, cy, r = 178, 40, 30
    d = math.hypot(x - cx, y - cy)
    inside = 1 - smoothstep(r - 6, r + 2, d)
    disc = 1.0 - 0.6 * (d / r) ** 2
    v = v * (1 - inside) + disc * inside
    # A dark ring around the disc, fading at its edges.
    v -= 0.5 * math.exp(-((d - r - 8) ** 2) / 8.0)
    return min(max(v, 0.0), 1.0)


def png():
    rows = []
    for y in range(HEIGHT):
        row = bytearray([0])  # filter type: none
        for x in range(WIDTH):
            row.append(round(255 * grey(x, y)))
        rows.append(bytes(row))

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


with open("DitherPreview.png", "wb") as f:
    f.write(png())
