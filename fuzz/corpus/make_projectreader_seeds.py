#!/usr/bin/env python3
"""Writes the seeds of the projectreader fuzz target into corpus/projectreader:
small projects and shape lists, one for each record the project reader
knows, in both geometry grammars, taken from the reader's test projects
(tests/document/data/projectfile): each shape alone as a project and as a
shape list, each shape with the next, the settings and preferences with one
shape, and copies cut short. The small damaged files
of the reader's tests are copied as they are. Whole test projects (several
KB of settings each, every input a hundredth of a second) held the search
to a few dozen inputs a second; they are replayed from their own folder.

    python3 fuzz/corpus/make_projectreader_seeds.py
"""
import base64
import os
import struct
import xml.etree.ElementTree as ET
import zlib

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
fixtures = os.path.join(top, "tests", "document", "data", "projectfile")
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "projectreader")

# Damaged files of the reader's tests small enough to search from.
SMALL_DAMAGED = 2048

PROLOGUE = '<?xml version="1.0" encoding="UTF-8"?>\n'


def start_tag(name, attributes):
    text = "".join(' %s="%s"' % (k, v.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;"))
                   for k, v in attributes.items())
    return "<%s%s>" % (name, text)


def document(root, attributes, children):
    body = "".join("\n    " + ET.tostring(c, encoding="unicode").strip() for c in children)
    return (PROLOGUE + start_tag(root, attributes) + body + "\n</%s>\n" % root).encode("utf-8")


def shape_list(attributes, shapes):
    keep = {k: v for k, v in attributes.items() if k in ("FormatVersion", "MirrorX", "MirrorY")}
    return document("KestreluxShapes", keep, shapes)


def seeds_of(path):
    tree = ET.parse(path)
    root = tree.getroot()
    stem = os.path.splitext(os.path.basename(path))[0]
    attributes = dict(root.attrib)
    children = list(root)
    shapes = [c for c in children if c.tag == "Shape"]
    others = [c for c in children if c.tag != "Shape"]
    settings = [c for c in others if c.tag.startswith("CutSetting")]
    prefs = [c for c in others if not c.tag.startswith("CutSetting")]
    out = {}
    for i, shape in enumerate(shapes):
        kind = shape.get("Type", "Unknown")
        out["%s-shape%d-%s.kstx2" % (stem, i, kind)] = document(root.tag, attributes, [shape])
        out["%s-list%d-%s.kstx2" % (stem, i, kind)] = shape_list(attributes, [shape])
    # Neighbours, which share path data, pictures or an array: a shape and
    # the next; every other pair also cut short in its second half.
    for i in range(len(shapes) - 1):
        pair = document(root.tag, attributes, shapes[i:i + 2])
        out["%s-pair%d.kstx2" % (stem, i)] = pair
        if i % 2 == 0:
            out["%s-pair%d-cut.kstx2" % (stem, i)] = pair[: len(pair) * 3 // 4]
    if stem.startswith("sample"):
        out["%s-group-array.kstx2" % stem] = document(root.tag, attributes, shapes[3:])
    # The records besides shapes with two layer settings, and one shape: a
    # project without shapes writes every layer's settings.
    out["%s-settings.kstx2" % stem] = document(root.tag, attributes, settings[:2] + prefs + shapes[:1])
    out["%s-settings-cut.kstx2" % stem] = out["%s-settings.kstx2" % stem][:400]
    return out


def png(width, height, rows, depth=1, colour=0):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def bitmap(data, name="", extra=""):
    return ('<Shape Type="Bitmap" CutIndex="0" W="10" H="10" File="%s" SourceHash="0" Data="%s"%s>'
            '<XForm>1 0 0 1 0 0</XForm></Shape>' % (name, base64.b64encode(data).decode(), extra))


def project(body, version="1.0.00"):
    return (PROLOGUE + '<KestreluxProject AppVersion="%s" FormatVersion="1">\n' % version + body
            + "\n</KestreluxProject>\n").encode("utf-8")


def made_seeds():
    small = png(4, 2, b"\0\x50" * 2)
    huge = png(16000, 16000, b"\0" * 64)
    wide = png(9000, 9000, b"\0" * 64)
    # Past the target's lower bounds (256 x 256 each and together), whole.
    over = png(300, 300, b"\0" * (38 * 300 + 300))
    half = png(200, 200, b"\0" * (25 * 200 + 200))
    group = '<Shape Type="Group" CutIndex="0"><XForm>1 0 0 1 0 0</XForm><Children>'
    leaf = '<Shape Type="Rect" CutIndex="0" W="1" H="1"><XForm>1 0 0 1 0 0</XForm></Shape>'
    nested = group * 17 + leaf + "</Children></Shape>" * 17
    tabs = ('<Shape Type="Rect" CutIndex="0" W="10" H="5"><XForm>1 0 0 1 0 0</XForm>'
            '<Tabs>0 0.5 1 0.25</Tabs></Shape>')
    return {
        # Pictures: declared far past the bound with a few bytes of data,
        # two that pass the bound of one file together, one cut short, one
        # named by a file that is not there.
        "picture-huge-declared.kstx2": project(bitmap(huge, "huge.png")),
        "picture-past-file-budget.kstx2": project(bitmap(wide, "a.png") + bitmap(wide, "b.png")),
        "picture-cut-short.kstx2": project(bitmap(small[: len(small) - 20])),
        "picture-missing-file.kstx2": project(bitmap(b"", "/no/such/picture.png")),
        "picture-not-base64.kstx2": project(bitmap(small)).replace(b'Data="', b'Data="*%'),
        "picture-past-bound.kstx2": project(bitmap(over, "over.png")),
        "pictures-past-bound-together.kstx2": project(bitmap(half, "a.png") + bitmap(half, "b.png")),
        # Groups nested past the target's lower bound (16), and at it.
        "groups-nested-past-bound.kstx2": project(nested),
        "groups-nested-at-bound.kstx2": project(group * 15 + leaf + "</Children></Shape>" * 15),
        # A project of a release that switched tabs on by the shapes alone.
        "old-release-tabs.kstx": project(tabs, "0.9.10"),
        "oldest-release.kstx": project(tabs, "0.8.01"),
    }


def main():
    os.makedirs(here, exist_ok=True)
    seeds = {}
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".kstx", ".kstx2")):
            seeds.update(seeds_of(os.path.join(fixtures, name)))
    seeds.update(made_seeds())
    damaged = os.path.join(fixtures, "malformed")
    for name in sorted(os.listdir(damaged)):
        path = os.path.join(damaged, name)
        if os.path.getsize(path) <= SMALL_DAMAGED:
            with open(path, "rb") as f:
                seeds["damaged-" + name] = f.read()
    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
