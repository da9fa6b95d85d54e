#!/usr/bin/env python3
"""Writes the SHX test fonts of this folder from the published byte layout
of compiled AutoCAD shape files, big fonts and Unicode fonts. It shares no
code with the program's reader.

    python3 make_shx_fixtures.py        (run in this folder)

Glyphs (glyph units, Y up; cap height 10):
  X  two diagonals 8 wide, advance 10
  j  a stroke from y 6 down to y -3, advance 6 (descent 3)
  H  two uprights and a bar, advance 10
  I  one upright, advance 4
  T  a bar and an upright, advance 10
  ' ' advance 6
"""
import struct

SHAPES_SIG = b"AutoCAD-86 shapes 1.0\r\n\x1a"    # 24 bytes
BIGFONT_SIG = b"AutoCAD-86 bigfont 1.0\r\n\x1a"  # 25 bytes
UNIFONT_SIG = b"AutoCAD-86 unifont 1.0\r\n\x1a"  # 25 bytes

PEN_DOWN, PEN_UP = 1, 2


def s8(v):
    return v & 0xFF


def move(dx, dy):
    return [8, s8(dx), s8(dy)]


def vec(length, direction):
    return [(length << 4) | direction]


GLYPHS = {
    ord("X"): [PEN_DOWN] + move(8, 10) + [PEN_UP] + move(-8, 0) + [PEN_DOWN] + move(8, -10)
              + [PEN_UP] + move(2, 0) + [0],
    ord("j"): [PEN_UP] + move(3, 6) + [PEN_DOWN] + move(0, -9) + [PEN_UP] + move(3, 3) + [0],
    ord("H"): [PEN_DOWN] + vec(10, 4) + [PEN_UP] + vec(5, 12) + [PEN_DOWN] + vec(8, 0) + [PEN_UP]
              + vec(5, 4) + [PEN_DOWN] + vec(10, 12) + [PEN_UP] + vec(2, 0) + [0],
    ord("I"): [PEN_UP] + vec(2, 0) + [PEN_DOWN] + vec(10, 4) + [PEN_UP] + vec(10, 12) + vec(2, 0) + [0],
    ord("T"): [PEN_UP] + vec(10, 4) + [PEN_DOWN] + vec(8, 0) + [PEN_UP] + vec(4, 8) + [PEN_DOWN]
              + vec(10, 12) + [PEN_UP] + vec(6, 0) + [0],
    ord(" "): [PEN_UP] + vec(6, 0) + [0],
}


def definition(name, codes):
    return name.encode() + b"\0" + bytes(codes)


def shape_file(description, glyphs, lengths=None):
    """Shape file 1.0: header, index (number, length), definitions."""
    entries = []
    if description is not None:
        entries.append((0, description.encode() + b"\0" + bytes([10, 3, 0, 0])))
    for code, codes in glyphs.items():
        entries.append((code, definition(chr(code), codes)))
    numbers = [c for c, _ in entries]
    head = SHAPES_SIG + struct.pack("<HHH", min(numbers), max(numbers), len(entries))
    index = b"".join(struct.pack("<HH", c, (lengths or {}).get(c, len(d))) for c, d in entries)
    return head + index + b"".join(d for _, d in entries)


def big_font(glyphs, ranges, first_offset=None):
    """Big font: header, escape ranges, index (code, length, offset), definitions."""
    entries = [(0, b"Test bigfont\0" + bytes([10, 3, 0, 0]))]
    entries += [(code, definition("g%04x" % code, codes)) for code, codes in glyphs.items()]
    head = BIGFONT_SIG + struct.pack("<HHH", len(entries), 0, len(ranges))
    head += b"".join(struct.pack("<HH", a, b) for a, b in ranges)
    start = len(head) + 8 * len(entries)
    index, body = b"", b""
    for code, d in entries:
        index += struct.pack("<HHI", code, len(d), start + len(body))
        body += d
    if first_offset is not None:
        index = index[:4] + struct.pack("<I", first_offset) + index[8:]
    return head + index + body


def uni_font(name, glyphs, count=None):
    """Unicode font: header, entry count, font information, entries."""
    info = name.encode() + b"\0" + bytes([10, 3, 0, 0, 0, 0])
    out = UNIFONT_SIG + struct.pack("<IH", count if count is not None else len(glyphs) + 1, len(info)) + info
    for code, codes in glyphs.items():
        d = definition("u%04x" % code, codes)
        out += struct.pack("<HH", code, len(d)) + d
    return out


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def main():
    write("shapes.shx", shape_file("Test shapes", GLYPHS))
    # 0x8140 is a double-byte character of the escape range 0x81-0x9F.
    big = dict(GLYPHS)
    big[0x8140] = [PEN_DOWN] + vec(10, 2) + [PEN_UP] + vec(2, 0) + [0]
    write("bigfont.shx", big_font(big, [(0x81, 0x9F), (0xE0, 0xEF)]))
    # U+0100 is reached from U+0102 through code 7 with a two-byte number
    # (high byte first), after which the glyph draws a bar at y 12.
    uni = dict(GLYPHS)
    uni[0x0100] = [PEN_DOWN] + vec(10, 4) + [PEN_UP] + vec(10, 12) + [0]
    uni[0x0102] = [7, 0x01, 0x00] + [PEN_UP] + move(0, 12) + [PEN_DOWN] + vec(6, 0) + [PEN_UP] + move(2, -12) + [0]
    write("unifont.shx", uni_font("Test unifont", uni))

    # Damaged files (refused; also fuzz seeds).
    write("bad-truncated-shapes.shx", shape_file("Test shapes", GLYPHS)[:-5])
    write("bad-truncated-unifont.shx", uni_font("Test unifont", uni)[:-5])
    write("bad-count-unifont.shx", uni_font("Test unifont", uni, count=65536))
    write("bad-index-shapes.shx", shape_file(None, GLYPHS)[:30 + 4 * 3])
    write("bad-definition-shapes.shx", shape_file(None, GLYPHS, lengths={ord("j"): 4000}))
    write("bad-offset-inside-bigfont.shx", big_font(big, [(0x81, 0x9F)], first_offset=36))
    write("bad-offset-beyond-bigfont.shx", big_font(big, [(0x81, 0x9F)], first_offset=100000))
    loop = dict(GLYPHS)
    loop[0x0041] = [7, 0x00, 0x42, PEN_DOWN] + vec(1, 0) + [0]   # A calls B
    loop[0x0042] = [7, 0x00, 0x41, PEN_DOWN] + vec(1, 4) + [0]   # B calls A
    loop[0x0043] = [7, 0x00, 0x43] + [0]                           # C calls itself
    write("bad-selfcall-unifont.shx", uni_font("Loops", loop))
    # Subshape calls nested as deep as they may go, each level calling the
    # next four times: "B" would make 4^16 strokes, the level glyphs 0x80 to
    # 0x89 more than 65,536 each; 0x8A to 0x90 stay within that (0x8A makes
    # 19,113).
    nest = dict(GLYPHS)
    nest[ord("B")] = [7, 0x80] * 4 + [0]
    for level in range(0x80, 0x90):
        nest[level] = [7, level + 1] * 4 + [0]
    nest[0x90] = [PEN_DOWN] + vec(1, 0) + [0]
    write("nested-subshapes-shapes.shx", shape_file("Nested", nest))
    # An "X" that draws nothing: parsed, never registered.
    blank = dict(GLYPHS)
    blank[ord("X")] = [PEN_UP] + vec(10, 0) + [0]
    write("blank-x-shapes.shx", shape_file("Blank", blank))


if __name__ == "__main__":
    main()
