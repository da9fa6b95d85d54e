#!/usr/bin/python3
"""Writes the seed files of the correction-file fuzz target into correctionfile/:
python3 make_correctionfile_seeds.py"""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "correctionfile")


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def format2(scale, entries):
    head = b"JCZ_COR_2_1" + bytes(17) + struct.pack("<d", scale)
    return head + b"".join(struct.pack("<ii", x, y) for x, y in entries)


def format1(flags, entries, size=68128):
    data = bytearray(size)
    data[0:22] = "LMC1COR_1.0".encode("utf-16-le")
    data[40:88] = struct.pack("<6d", 1.01, 0.99, 1.0, 1.02, 1.0, 0.98)
    data[360:368] = struct.pack("<ii", *flags)
    data[368:384] = struct.pack("<dd", 595.78, 110.0)
    for i, (x, y) in enumerate(entries):
        at = 528 + 16 * i
        if at + 16 <= size:
            data[at:at + 16] = struct.pack("<dd", x, y)
    return bytes(data)


grid = [((i % 65) - 32, (i // 65) - 32) for i in range(4225)]
write("format2_exact.cor", format2(595.78, grid))
write("format2_cut.cor", format2(595.78, grid[:40])[:-3])
write("format2_lowscale.cor", format2(4.9, []))
write("format1_tables.cor", format1((1, 0), [(x * 1.5, -y * 2.25) for x, y in grid[:-1]] + [(1e300, -40000.0)]))
write("format1_header_only.cor", format1((0, 0), [], size=400))
write("format1_nan.cor", format1((0, 1), [(float("nan"), 1.0)]))
write("garbage.cor", bytes(range(256)) * 4)
