#!/usr/bin/env python3
"""Writes the seeds of fuzz_jpegreader: small JPEG files made by cjpeg
(libjpeg-turbo-progs) from a generated picture, in the encodings the reader
meets, and damaged copies, each behind the target's selector byte (bit 0
grey, bits 1-3 the fewest pixels asked). Run from anywhere; it rewrites
corpus/jpegreader."""

import glob
import os
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "jpegreader")
os.makedirs(out, exist_ok=True)
for old in glob.glob(os.path.join(out, "*")):
    os.remove(old)


def picture(w, h, grey):
    rows = []
    for y in range(h):
        for x in range(w):
            r, g, b = x * 255 // w, y * 255 // h, 220 if (x // 5 + y // 3) % 2 else 30
            rows.append(bytes([(r + g) // 2]) if grey else bytes([r, g, b]))
    head = b"P5" if grey else b"P6"
    return head + b"\n%d %d\n255\n" % (w, h) + b"".join(rows)


def cjpeg(args, grey=False, w=40, h=28):
    with tempfile.NamedTemporaryFile(suffix=".pnm") as f:
        f.write(picture(w, h, grey))
        f.flush()
        return subprocess.run(["cjpeg"] + args + [f.name], check=True, capture_output=True).stdout


def exif(orientation):
    ifd = struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    tiff = b"II*\x00" + struct.pack("<I", 8) + ifd
    body = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body


baseline = cjpeg(["-quality", "75"])
seeds = {
    "baseline": (0, baseline),
    "baseline_grey_out": (1, baseline),
    "baseline_quarter": (2, baseline),
    "progressive": (4, cjpeg(["-progressive"])),
    "arithmetic": (0, cjpeg(["-arithmetic"])),
    "grey": (0, cjpeg(["-grayscale"], grey=True)),
    "restart_444": (6, cjpeg(["-restart", "1", "-sample", "1x1"])),
    "exif_orientation": (1, baseline[:2] + exif(6) + baseline[2:]),
    "cut": (0, baseline[: len(baseline) * 2 // 3]),
    "header_only": (0, baseline[:120]),
}
for name, (selector, data) in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([selector]) + data)
