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
import os
import xml.etree.ElementTree as ET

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
    # The records besides shapes with two layer settings, and one shape: a
    # project without shapes writes every layer's settings.
    out["%s-settings.kstx2" % stem] = document(root.tag, attributes, settings[:2] + prefs + shapes[:1])
    out["%s-settings-cut.kstx2" % stem] = out["%s-settings.kstx2" % stem][:400]
    return out


def main():
    os.makedirs(here, exist_ok=True)
    seeds = {}
    for name in sorted(os.listdir(fixtures)):
        if name.endswith((".kstx", ".kstx2")):
            seeds.update(seeds_of(os.path.join(fixtures, name)))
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
