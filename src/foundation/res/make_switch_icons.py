#!/usr/bin/env python3
"""Draws the on/off switch pictures that check boxes and checkable group boxes
show instead of a tick box. Run from this folder:  python3 make_switch_icons.py
Writes icons/switch-{on,off}-128-{g,r,disabled}.png (128 x 128, RGBA)."""
import struct
import zlib

SIZE = 128
SS = 4  # samples per pixel side, for smooth edges


def coverage(px, py, on):
    """Colour and alpha of one pixel: a pill-shaped track and a round knob."""
    track_l, track_r, cy, r = 8.0, 120.0, 64.0, 28.0
    knob_x = track_r - r if on else track_l + r
    hits_track = hits_knob = 0
    for sy in range(SS):
        for sx in range(SS):
            x = px + (sx + 0.5) / SS
            y = py + (sy + 0.5) / SS
            cx = min(max(x, track_l + r), track_r - r)
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                hits_track += 1
            if (x - knob_x) ** 2 + (y - cy) ** 2 <= (r - 5) ** 2:
                hits_knob += 1
    n = SS * SS
    return hits_track / n, hits_knob / n


def draw(on, colour):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type: none
        for px in range(SIZE):
            t, k = coverage(px, py, on)
            rgb = [round(c * (1 - k) + 255 * k) for c in colour]
            row += bytes(rgb + [round(255 * t)])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


PICTURES = {
    "switch-on-128-g.png": (True, (52, 168, 83)),
    "switch-off-128-r.png": (False, (204, 52, 45)),
    "switch-on-128-disabled.png": (True, (170, 170, 170)),
    "switch-off-128-disabled.png": (False, (170, 170, 170)),
}

for name, (on, colour) in PICTURES.items():
    with open("icons/" + name, "wb") as f:
        f.write(draw(on, colour))
