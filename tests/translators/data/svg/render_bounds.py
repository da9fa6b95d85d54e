#!/usr/bin/python3
"""Oracle for the SVG fixtures: the box of every shape as librsvg draws it.

Run with the Debian Python: /usr/bin/python3 render_bounds.py [fixture.svg ...]
Needs the Debian packages librsvg2-bin (rsvg-convert), python3-pil,
python3-numpy and python3-svgelements. Writes rendered-bounds.txt, which the
fixture test reads; nothing at build or test time runs this script.

Which elements become shapes follows the importer's reading of the file:
every sub-path of a path is a shape of its own; rect, circle, ellipse, line,
polyline, polygon and embedded images are shapes; g, switch, a and nested svg
are walked; use places what its href names (any element, anywhere; symbols
and groups are walked), with cycles refused; defs, symbol and clipPath are
not drawn where they stand; text is left out; an element whose fill and
stroke come out as no colour by the importer's cascade is left out. A use
that would hold itself (its target holds it, or leads back to it through
other uses) is an error and draws nothing. An element whose display is
none is left out with its subtree; a leaf whose visibility comes out as
hidden is left out (a child may set visible again). Opacity, clipping,
masks, markers and stroke widths play no part: the importer ignores them,
and each measured shape is drawn with display and visibility forced on.

How a box is measured: the document is copied with everything but the one
shape removed and the shape's fill set to opaque black; librsvg renders that
at 50 pixels per millimetre on a page cropped around the shape, once with no
stroke and twice with a round-capped, round-joined stroke of widths s and
2 s. The filled area gives the box where the outline encloses area. A round
stroke of width s adds to each side of the outline's box exactly the extent
of the (transformed) disc of radius s / 2, which grows linearly with s, so
2 B(s) - B(2 s) is the outline's own box also where it encloses no area
(lines, open paths, slivers); that estimate decides a side only where it
reaches more than 1.5 pixels past the filled area. Each edge is placed to a
fraction of a pixel from the coverage of its outermost pixel row or column.
Boxes are in document millimetres with y growing upward: x, y (bottom),
width, height."""
import copy
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy
from PIL import Image
from svgelements import Path

HERE = os.path.dirname(os.path.abspath(__file__))
XLINK = "{http://www.w3.org/1999/xlink}href"
PX_PER_MM = 50
LEAVES = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon", "image"}
GROUPS = {"g", "switch", "a", "svg"}
MM_PER = {"mm": 1.0, "cm": 10.0, "in": 25.4, "pt": 25.4 / 72, "pc": 25.4 / 6, "px": 25.4 / 96, "": 25.4 / 96}

FIXTURES = ["inkscape.svg", "inkscape_plain.svg", "potrace.svg", "dot.svg", "pdftocairo.svg", "matplotlib.svg",
            "viewports_by_hand.svg", "paths_by_hand.svg",
            "inkscape_style.svg", "potrace_style.svg", "pdftocairo_style.svg", "matplotlib_style.svg"]

NEUTRAL_CSS = ("* { display: inline !important; visibility: visible !important; opacity: 1 !important;"
               " clip-path: none !important; mask: none !important; filter: none !important;"
               " marker-start: none !important; marker-mid: none !important; marker-end: none !important;"
               " overflow: visible !important }")


def local(tag):
    return tag.rsplit("}", 1)[-1].split(":")[-1] if isinstance(tag, str) else ""


def href(el):
    return el.get(XLINK) or el.get("href") or ""


def length_mm(text):
    m = re.fullmatch(r"\s*([-+0-9.eE]+)\s*(mm|cm|in|pt|pc|px|)\s*", text or "")
    if not m:
        return None
    return float(m.group(1)) * MM_PER[m.group(2)]


def numbers(text):
    return [float(t) for t in re.split(r"[\s,]+", (text or "").strip()) if t]


def declarations(text):
    out = {}
    for part in (text or "").split(";"):
        if ":" in part:
            k, v = part.split(":", 1)
            out[k.strip()] = v.strip()
    return out


class Document:
    def __init__(self, path):
        ET.register_namespace("", "http://www.w3.org/2000/svg")
        ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")
        self.tree = ET.parse(path)
        self.root = self.tree.getroot()
        self.parent = {c: p for p in self.root.iter() for c in p}
        self.by_id = {}
        for el in self.root.iter():
            if el.get("id") and el.get("id") not in self.by_id:
                self.by_id[el.get("id")] = el
        self.rules = []  # (selector kind, name, declarations)
        for el in self.root.iter():
            if local(el.tag) == "style":
                text = re.sub(r"/\*.*?\*/", "", "".join(el.itertext()), flags=re.S)
                for sel, body in re.findall(r"([^{}]+)\{([^}]*)\}", text):
                    for s in sel.split(","):
                        s = s.strip()
                        self.rules.append((s, declarations(body)))
        self.index = {el: i for i, el in enumerate(self.root.iter())}

    # Page: width and height in mm and the viewBox, by SVG's CSS units.
    def page(self):
        vb = numbers(self.root.get("viewBox"))
        w = length_mm(self.root.get("width"))
        h = length_mm(self.root.get("height"))
        if w is None or h is None:
            if len(vb) != 4:
                raise ValueError("no page size")
            w, h = vb[2] * MM_PER["px"], vb[3] * MM_PER["px"]
        if len(vb) != 4:
            vb = [0, 0, w / MM_PER["px"], h / MM_PER["px"]]
        return w, h, vb

    def own(self, el, prop):
        style = declarations(el.get("style"))
        if prop in style:
            return style[prop]
        classes = (el.get("class") or "").split()
        found = None
        for sel, decl in self.rules:
            if prop in decl and (sel == "*" or sel == local(el.tag) or (sel.startswith(".") and sel[1:] in classes)):
                found = decl[prop]
        if found is not None:
            return found
        return el.get(prop)

    def computed(self, lineage, prop, default):
        for el in lineage:
            v = self.own(el, prop)
            if v is not None and v != "inherit":
                return v
        return default

    def lineage(self, leaf, chain):
        """Elements a leaf inherits from: its ancestors up to the element a
        use placed, then that use and its ancestors, and so on."""
        out = []
        targets = [self.by_id.get(href(u)[1:]) for u in chain]
        el = leaf
        for level in range(len(chain), -1, -1):
            stop = targets[level - 1] if level > 0 else None
            while el is not None:
                out.append(el)
                if el is stop:
                    break
                el = self.parent.get(el)
            if level > 0:
                el = chain[level - 1]
        return out

    def painted(self, leaf, chain):
        """The importer's colour cascade: the nearest element that names a
        colour (stroke before fill; attributes, then style, then classes)
        decides; a none or a paint that is no colour counts only when no
        element further up names a colour."""
        def colour(v):
            v = v.strip()
            return bool(v) and v not in ("none", "transparent", "inherit") and not v.startswith("url(")

        none = False
        for el in self.lineage(leaf, chain):
            for prop in ("stroke", "fill"):
                v = el.get(prop)
                if v:
                    if colour(v):
                        return True
                    none = True
            sources = [declarations(el.get("style"))] if el.get("style") is not None else []
            classes = (el.get("class") or "").split()
            sources += [decl for sel, decl in self.rules if sel.startswith(".") and sel[1:] in classes]
            for decl in sources:
                if colour(decl.get("stroke", "")) or colour(decl.get("fill", "")):
                    return True
                if decl.get("fill", "").strip() == "none":
                    none = True
        return not none

    # The shapes in drawing order: (chain of uses, leaf, sub-path d or None).
    def shapes(self):
        out = []
        self.walk_children(self.root, [], out)
        return out

    def walk_children(self, el, chain, out):
        for child in el:
            self.visit(child, chain, out)

    def circular(self, use):
        """Whether expanding the use reaches the use again."""
        seen = set()
        todo = [self.by_id.get(href(use)[1:])]
        while todo:
            el = todo.pop()
            if el is None or id(el) in seen:
                continue
            if el is use:
                return True
            seen.add(id(el))
            if local(el.tag) == "use":
                todo.append(self.by_id.get(href(el)[1:]))
            else:
                todo.extend(list(el))
        return False

    def hidden(self, el, chain):
        """visibility as the importer reads it: the nearest element up the
        lineage that says visible or hidden decides."""
        v = self.computed(self.lineage(el, chain), "visibility", "visible")
        return v.replace("!important", "").strip().lower() in ("hidden", "collapse")

    def visit(self, el, chain, out):
        name = local(el.tag)
        if name != "symbol" and (self.own(el, "display") or "").replace("!important", "").strip().lower() == "none":
            return
        if name in GROUPS:
            self.walk_children(el, chain, out)
        elif name == "use":
            target = self.by_id.get(href(el)[1:])
            if target is None or el in chain or any(target is self.by_id.get(href(u)[1:]) for u in chain):
                return
            if self.circular(el) or self.hidden(el, chain):
                return
            if local(target.tag) == "symbol":
                self.walk_children(target, chain + [el], out)
            else:
                self.visit(target, chain + [el], out)
        elif name in LEAVES and self.painted(el, chain) and not self.hidden(el, chain):
            if name == "path":
                subs = []
                for sub in Path(el.get("d") or "").as_subpaths():
                    seg = [s for s in sub if type(s).__name__ not in ("Move", "Close")]
                    if any(s.start != s.end or type(s).__name__ != "Line" for s in seg):
                        subs.append(Path(sub).d(relative=False))
                # One sub-path is drawn from the file's own path data.
                for d in ([None] if len(subs) == 1 else subs):
                    out.append((chain, el, d))
            else:
                out.append((chain, el, None))


def render(doc, chain, leaf, d, width, crop, px_per_mm):
    """Alpha of the one shape, as a float array, on the crop (x, y, w, h in
    page mm) at px_per_mm."""
    root = copy.deepcopy(doc.root)
    elements = list(root.iter())
    twin = {el: elements[doc.index[el]] for el in doc.index}
    parent = {c: p for p in root.iter() for c in p}
    keep_uses = {twin[u] for u in chain}
    t_leaf = twin[leaf]
    referenced = [twin[doc.by_id[href(u)[1:]]] for u in chain]
    for el in elements:
        name = local(el.tag)
        if el is t_leaf or el not in parent:
            continue
        if (name in LEAVES or name == "text" or (name == "use" and el not in keep_uses)):
            parent[el].remove(el)
    # What a use draws must not also be drawn where it stands.
    if chain:
        defs = ET.SubElement(root, "{http://www.w3.org/2000/svg}defs")
        for el in referenced:
            if el in parent and local(parent[el].tag) not in ("defs", "symbol"):
                parent[el].remove(el)
                defs.append(el)
    # The page becomes a viewport of w x h millimetres inside an outer
    # document whose user unit is the millimetre and whose viewBox is the
    # crop. (rsvg-convert's resolution option would also change how lengths
    # in mm, pt or in inside the drawing convert, so it stays at 96.)
    w, h, vb = doc.page()
    for a in ("x", "y"):
        root.attrib.pop(a, None)
    root.set("width", "%.9g" % w)
    root.set("height", "%.9g" % h)
    root.set("viewBox", " ".join("%.9g" % v for v in vb))
    outer = ET.Element("{http://www.w3.org/2000/svg}svg", {
        "width": "%d" % round(crop[2] * px_per_mm), "height": "%d" % round(crop[3] * px_per_mm),
        "viewBox": "%.9g %.9g %.9g %.9g" % tuple(crop)})
    outer.append(root)
    style = ET.Element("{http://www.w3.org/2000/svg}style")
    style.text = NEUTRAL_CSS
    root.insert(0, style)
    if d is not None:
        t_leaf.set("d", d)
    stroke = ("stroke:#000;stroke-opacity:1;stroke-width:%.9g;stroke-linecap:round;stroke-linejoin:round;"
              "stroke-dasharray:none" % width) if width else "stroke:none"
    t_leaf.set("style", "fill:#000;fill-opacity:1;fill-rule:nonzero;%s;display:inline;visibility:visible;"
               "opacity:1" % stroke)
    with tempfile.TemporaryDirectory() as tmp:
        svg = os.path.join(tmp, "one.svg")
        png = os.path.join(tmp, "one.png")
        ET.ElementTree(outer).write(svg, xml_declaration=True, encoding="utf-8")
        subprocess.run(["rsvg-convert", "-u", "-o", png, svg], check=True)
        return numpy.asarray(Image.open(png).convert("RGBA"))[:, :, 3].astype(float) / 255.0


def edges(alpha):
    """Sub-pixel box (left, top, right, bottom) in pixels, or None."""
    rows = numpy.nonzero(alpha.max(axis=1) > 0)[0]
    cols = numpy.nonzero(alpha.max(axis=0) > 0)[0]
    if len(rows) == 0:
        return None
    r0, r1, c0, c1 = rows[0], rows[-1], cols[0], cols[-1]
    return (c0 + 1 - alpha[:, c0].max(), r0 + 1 - alpha[r0, :].max(),
            c1 + alpha[:, c1].max(), r1 + alpha[r1, :].max())


def measure(doc, chain, leaf, d):
    w, h, vb = doc.page()
    unit = min(w / vb[2], h / vb[3])  # mm per user unit at the root
    # Find the shape on the whole page at low resolution, with a visible stroke.
    # The search area grows until the shape lies inside it, off its border.
    s = 0.4 / unit
    margin = 20.0
    rough = None
    for _ in range(12):
        area = (-margin, -margin, w + 2 * margin, h + 2 * margin)
        a = render(doc, chain, leaf, d, s, area, 5)
        rough = edges(a)
        if rough is None:
            s *= 4
            margin *= 2
            continue
        if rough[0] > 1 and rough[1] > 1 and rough[2] < a.shape[1] - 1 and rough[3] < a.shape[0] - 1:
            break
        margin *= 3
    if rough is None:
        raise RuntimeError("shape %s draws nothing" % leaf.get("id"))
    left, top = area[0] + rough[0] / 5 - 2, area[1] + rough[1] / 5 - 2
    crop = (numpy.floor(left), numpy.floor(top),
            numpy.ceil(rough[2] / 5 - rough[0] / 5 + 4) + 1, numpy.ceil(rough[3] / 5 - rough[1] / 5 + 4) + 1)
    fill = edges(render(doc, chain, leaf, d, None, crop, PX_PER_MM))
    s = 0.04 / unit
    for _ in range(8):
        b = edges(render(doc, chain, leaf, d, s, crop, PX_PER_MM))
        c = edges(render(doc, chain, leaf, d, 2 * s, crop, PX_PER_MM))
        grow = max(abs(c[i] - b[i]) for i in range(4))
        if grow == 0 or 3 <= grow <= 40:
            break
        s *= min(8.0, max(0.125, 10.0 / grow))
    g = [2 * b[i] - c[i] for i in range(4)]
    if fill is not None:
        # The filled area is exact to a fraction of a pixel; the stroked
        # estimate only decides where the outline reaches past it (lines,
        # open paths, slivers).
        g = [min(fill[0], g[0]) if g[0] < fill[0] - 1.5 else fill[0],
             min(fill[1], g[1]) if g[1] < fill[1] - 1.5 else fill[1],
             max(fill[2], g[2]) if g[2] > fill[2] + 1.5 else fill[2],
             max(fill[3], g[3]) if g[3] > fill[3] + 1.5 else fill[3]]
    x0 = crop[0] + g[0] / PX_PER_MM
    x1 = crop[0] + g[2] / PX_PER_MM
    y0 = crop[1] + g[1] / PX_PER_MM
    y1 = crop[1] + g[3] / PX_PER_MM
    return (x0, -y1, x1 - x0, y1 - y0)


_doc = None


def _share(doc):
    global _doc
    _doc = doc


def _measure_nth(job):
    return measure(_doc, *_doc.shapes()[job[1]])


def describe(chain, leaf, d):
    names = [u.get("id") or "use" for u in chain] + [leaf.get("id") or local(leaf.tag)]
    return "/".join(names) + (" " + d[:24] if d else "")


def main(argv):
    names = argv[1:] or FIXTURES
    lines = ["# Document boxes (x y width height, millimetres, y up) of every shape in the",
             "# fixtures, measured on librsvg's rendering by render_bounds.py (see there).",
             "# Generated: edit the fixtures or the script, then run it again."]
    for name in names:
        doc = Document(os.path.join(HERE, name))
        shapes = doc.shapes()
        with multiprocessing.Pool(2, initializer=_share, initargs=(doc,)) as pool:
            boxes = pool.map(_measure_nth, [(name, i) for i in range(len(shapes))])
        found = [(box, describe(*shape)) for box, shape in zip(boxes, shapes)]
        found.sort(key=lambda f: (round(f[0][0], 3), round(f[0][1], 3)))
        for box, what in found:
            lines.append("%s %.4f %.4f %.4f %.4f # %s" % ((name,) + tuple(box) + (what,)))
        print(name, len(found), "shapes", file=sys.stderr)
    with open(os.path.join(HERE, "rendered-bounds.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
