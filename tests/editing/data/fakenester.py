#!/usr/bin/env python3
"""A stand-in for the outside nesting tool, run by the nesting test.

Reads the hand-off SVG with xml.etree, checks that every outline carries a
distinct positive decimal id and that its bounds (path transform applied,
y turned back up) are one of the expected parts' bounds grown by the
spacing, then writes the nested result: every path, with its id and its own
transform, wrapped in namespaced "g" elements that move it.

    fakenester.py HANDOFF OUTPUT SPEC_JSON

SPEC_JSON: {"parts": [[xmin, ymin, xmax, ymax], ...],   document mm, y up
            "grow": 0.5,
            "moves": ["translate(10,0)", ...],           one per part
            "outer": ["translate(100,50)", "rotate(90)"]} outermost first
Exit code 0 when the hand-off was as expected; otherwise 1 with the reason.
"""
import json
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def numbers(text):
    return [float(v) for v in re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", text)]


def matrix_of(text):
    if not text:
        return (1.0, 0.0, 0.0, 1.0, 0.0, 0.0)
    m = re.fullmatch(r"\s*matrix\(([^)]*)\)\s*", text)
    if m:
        return tuple(numbers(m.group(1)))
    t = re.fullmatch(r"\s*translate\(([^)]*)\)\s*", text)
    if t:
        v = numbers(t.group(1)) + [0.0]
        return (1.0, 0.0, 0.0, 1.0, v[0], v[1])
    raise ValueError("unexpected transform " + text)


def bounds(d, m):
    pts = numbers(d)
    if len(pts) < 4 or len(pts) % 2:
        raise ValueError("odd path data")
    a, b, c, dd, e, f = m
    xs, ys = [], []
    for i in range(0, len(pts), 2):
        x, y = pts[i], pts[i + 1]
        xs.append(a * x + c * y + e)
        ys.append(-(b * x + dd * y + f))  # back to y up
    return min(xs), min(ys), max(xs), max(ys)


def main():
    handoff, output, spec = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
    root = ET.parse(handoff).getroot()
    if root.tag != SVG + "svg":
        sys.exit("root is not svg: " + root.tag)
    paths = root.findall(".//" + SVG + "path")
    if len(paths) != len(spec["parts"]):
        sys.exit("%d outlines written, %d expected" % (len(paths), len(spec["parts"])))
    grow = spec["grow"]
    taken = {}
    for p in paths:
        ident = p.get("id", "")
        if not re.fullmatch(r"[1-9][0-9]*", ident):
            sys.exit("outline without a positive decimal id: %r" % ident)
        if ident in taken.values():
            sys.exit("id used twice: " + ident)
        box = bounds(p.get("d", ""), matrix_of(p.get("transform")))
        match = None
        for k, part in enumerate(spec["parts"]):
            want = (part[0] - grow, part[1] - grow, part[2] + grow, part[3] + grow)
            if k not in taken and all(abs(box[i] - want[i]) < 0.05 for i in range(4)):
                match = k
                break
        if match is None:
            sys.exit("outline %s has bounds %s, which is no part grown by %g" % (ident, box, grow))
        taken[match] = ident

    out = ET.Element("svg:svg", {"xmlns:svg": "http://www.w3.org/2000/svg"})
    parent = out
    for t in spec["outer"]:
        parent = ET.SubElement(parent, "svg:g", {"transform": t})
    for k, p in enumerate(paths):
        part = [i for i, ident in taken.items() if ident == p.get("id")][0]
        g = ET.SubElement(parent, "svg:g", {"transform": spec["moves"][part]})
        attributes = {"id": p.get("id"), "d": p.get("d")}
        if p.get("transform"):
            attributes["transform"] = p.get("transform")
        ET.SubElement(g, "svg:path", attributes)
    ET.ElementTree(out).write(output, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main()
