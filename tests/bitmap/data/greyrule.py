#!/usr/bin/env python3
"""Reads a binary PPM (P6, 8 bits) on standard input and writes the grey of
each pixel as a binary PGM (P5) on standard output, by the rule of Qt 5's
conversion to Format_Grayscale8 (qGray): (11 r + 16 g + 5 b) // 32. The
reference the picture tests hold the program's greys to, written without
Qt or numpy."""

import sys

data = sys.stdin.buffer.read()
fields = []
at = 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    if data[at:at + 1] == b"#":
        while data[at:at + 1] not in (b"\n", b""):
            at += 1
        continue
    start = at
    while not data[at:at + 1].isspace():
        at += 1
    fields.append(data[start:at])
at += 1
if fields[0] != b"P6" or int(fields[3]) != 255:
    sys.exit("not an 8-bit binary PPM")
w, h = int(fields[1]), int(fields[2])
rgb = data[at:at + w * h * 3]
grey = bytes((11 * rgb[i] + 16 * rgb[i + 1] + 5 * rgb[i + 2]) // 32 for i in range(0, w * h * 3, 3))
sys.stdout.buffer.write(b"P5\n%d %d\n255\n" % (w, h) + grey)
