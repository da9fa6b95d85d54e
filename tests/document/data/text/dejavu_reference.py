#!/usr/bin/env python3
"""Advance widths and glyph bounds of DejaVu Sans at 100 units per em, read
with fontTools (Debian python3-fonttools) from the Debian font file:

    /usr/bin/python3 dejavu_reference.py > dejavu_reference.txt

Each line: the string, its advance, then the bounds of its glyphs laid side
by side without kerning (x min, y min, x max, y max; Y upward).
"""
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
STRINGS = ["H", "Hm", "lilt", "x1+0", "Quiz"]

font = TTFont(FONT)
scale = 100.0 / font["head"].unitsPerEm
cmap = font.getBestCmap()
glyphs = font.getGlyphSet()
for text in STRINGS:
    x = 0
    box = None
    for ch in text:
        name = cmap[ord(ch)]
        pen = BoundsPen(glyphs)
        glyphs[name].draw(pen)
        if pen.bounds:
            b = (pen.bounds[0] + x, pen.bounds[1], pen.bounds[2] + x, pen.bounds[3])
            box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]), max(box[3], b[3]))
        x += font["hmtx"][name][0]
    print(text, *("%.4f" % (v * scale) for v in (x, *box)))
