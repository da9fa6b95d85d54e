#!/usr/bin/env python3
"""Writes the crafted project files of the reader's malformed-input table
(projectfile/malformed/) that are too regular or too large to write by hand:
deep nesting, an oversized image and values that are not finite numbers.

    python3 tests/document/data/make_crafted_projects.py
"""
import base64
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "projectfile", "malformed")
HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n<KestreluxProject AppVersion="1.0.00" FormatVersion="1">\n'
TAIL = "</KestreluxProject>\n"
RECT = '<Shape Type="Rect" W="10" H="10"><XForm>1 0 0 1 5 5</XForm></Shape>\n'


def write(name, text):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write(text)


def nested_groups(levels):
    """`levels` Shape elements inside each other: groups around one rectangle."""
    groups = levels - 1
    return (HEAD + '<Shape Type="Group"><XForm>1 0 0 1 0 0</XForm><Children>\n' * groups + RECT
            + "</Children></Shape>\n" * groups + TAIL)


def nested_groups_transform_last(levels):
    """Groups inside each other whose transform follows their members, so
    that every level moves everything below it once more."""
    groups = levels - 1
    return (HEAD + '<Shape Type="Group"><Children>\n' * groups + RECT
            + '</Children><XForm>1 0 0 1 1 1</XForm></Shape>\n' * groups + TAIL)


def compact_nesting(levels):
    """The shortest deep nesting: a Shape without Type is a group."""
    return HEAD + "<Shape><Children>" * levels + "</Children></Shape>" * levels + "\n" + TAIL


def nested_backup_paths(levels):
    """Texts whose stored outline is again a text, `levels` deep."""
    open_tag = '<Shape Type="Text" Font="NoSuchFont" Str="a" H="5" HasBackupPath="1"><BackupPath Type="Text" Font="NoSuchFont" Str="a" H="5" HasBackupPath="1">\n'
    inner = "".join('<BackupPath Type="Text" Font="NoSuchFont" Str="a" H="5" HasBackupPath="1">\n'
                    for _ in range(levels - 2))
    close = "</BackupPath>\n" * (levels - 2) + "</BackupPath></Shape>\n"
    return HEAD + open_tag + inner + close + TAIL


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)


def blank_png(width, height):
    """A valid one-bit greyscale PNG of the size, all black: tiny on disk."""
    header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    row = b"\x00" + b"\x00" * ((width + 7) // 8)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data)
            + png_chunk(b"IEND", b""))


def huge_image():
    data = base64.b64encode(blank_png(16000, 16000)).decode("ascii")
    return (HEAD + '<Shape Type="Bitmap" W="100" H="100" File="huge.png" Data="' + data
            + '"><XForm>1 0 0 1 0 0</XForm></Shape>\n' + RECT + TAIL)


def non_finite():
    shapes = [
        '<Shape Type="Rect" W="inf" H="10"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Ellipse" Rx="nan" Ry="4"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Polygon" Rx="4" Ry="-inf" N="5"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="10" H="10"><XForm>nan 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="10" H="10"><XForm>1 0 0 1 INF 0</XForm></Shape>',
        '<Shape Type="Rect" W="10" H="10" PowerScale="nan"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="10" H="10"><XForm>1 0 0 1 0 0</XForm><Tabs>1,2 nan,3 </Tabs></Shape>',
        '<Shape Type="Group"><XForm>1 0 0 -infinity 0 0</XForm><Children>' + RECT.strip() + '</Children></Shape>',
        '<Shape Type="Bitmap" W="inf" H="10"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="VirtualArray" VArrayID="0" numCols="2" colSpace="nan"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="10" H="10" VArrayID="0"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="10" H="10"><XForm>1 0 0 1 20 20</XForm></Shape>',
    ]
    return HEAD.replace('FormatVersion="1"', 'FormatVersion="1" MaterialHeight="nan"') + "\n".join(shapes) + "\n" + TAIL


def impossible_shapes():
    """Finite values that make no shape: a singular transform, negative
    sizes, and side counts outside the legal range (clamped, not refused)."""
    shapes = [
        '<Shape Type="Rect" W="10" H="10"><XForm>0 0 0 0 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="-10" H="10"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Ellipse" Rx="4" Ry="-1"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Group"><XForm>2 4 1 2 0 0</XForm><Children>' + RECT.strip() + '</Children></Shape>',
        '<Shape Type="Polygon" Rx="4" Ry="4" N="-5"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Polygon" Rx="4" Ry="4" N="99999999999999999999"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Polygon" Rx="4" Ry="4" N="2"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Polygon" Rx="4" Ry="4" N="3"><XForm>1 0 0 1 0 0</XForm></Shape>',
        '<Shape Type="Rect" W="0" H="10"><XForm>1 0 0 1 20 20</XForm></Shape>',
    ]
    return HEAD + "\n".join(shapes) + "\n" + TAIL


def long_text(characters):
    """One text of `characters` characters in an installed font, in lines
    of 100: laying it out and saving its outline cost its length."""
    line = ("The quick brown fox jumps over the lazy dog " * 3)[:99] + "&#10;"
    text = (line * (characters // 100 + 1))
    # Each "&#10;" is one character of five bytes.
    kept = []
    count = 0
    for i in range(0, len(text), 104):
        if count + 100 > characters:
            break
        kept.append(text[i:i + 104])
        count += 100
    return (HEAD + '<Shape Type="Text" Font="DejaVu Sans,-1,-1,5,50,0,0,0,0,0" Str="' + "".join(kept)
            + '" H="5" LS="0" LnS="0" Ah="0" Av="0" OldWidth="0" Weld="0" BendDistort="0">'
            + "<XForm>1 0 0 1 10 10</XForm></Shape>\n" + RECT + TAIL)


write("deep_nesting_at_cap.kstx2", nested_groups(256))
write("deep_nesting_past_cap.kstx2", nested_groups(257))
write("deep_nesting_transform_last.kstx2", nested_groups_transform_last(256))
write("deep_nesting_6000.kstx2", compact_nesting(6000))
write("deep_backup_paths.kstx2", nested_backup_paths(300))
write("huge_image.kstx2", huge_image())
write("non_finite_values.kstx2", non_finite())
write("impossible_shapes.kstx2", impossible_shapes())
write("long_text.kstx2", long_text(5000000))
