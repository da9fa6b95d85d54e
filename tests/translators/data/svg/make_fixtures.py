#!/usr/bin/python3
"""Regenerates the SVG fixtures that real programs write (see README.md).

Run with the Debian Python: /usr/bin/python3 make_fixtures.py
Needs the Debian packages inkscape (1.2), potrace, graphviz, poppler-utils
and python3-matplotlib. Nothing at build or test time needs them: the tests
read the files this script leaves here. After regenerating, run
render_bounds.py to refresh rendered-bounds.txt."""
import base64
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def png_bytes(width, height, pixel):
    """A small opaque RGB PNG; pixel(x, y) gives (r, g, b)."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


INKSCAPE_DRAWING = """<?xml version="1.0" encoding="UTF-8"?>
<svg width="100mm" height="60mm" viewBox="0 0 100 60" version="1.1" id="svg1"
   xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
   xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
   xmlns:xlink="http://www.w3.org/1999/xlink" xmlns="http://www.w3.org/2000/svg">
  <sodipodi:namedview id="nv1" inkscape:document-units="mm"/>
  <g inkscape:label="Cut" inkscape:groupmode="layer" id="layer1">
    <rect id="rect1" x="5" y="5" width="20" height="10" rx="2" style="fill:none;stroke:#ff0000;stroke-width:0.5"/>
    <path id="arc1" sodipodi:type="arc" sodipodi:cx="40" sodipodi:cy="12" sodipodi:rx="8" sodipodi:ry="5"
          sodipodi:start="0.5" sodipodi:end="4" sodipodi:open="true" sodipodi:arc-type="arc"
          style="fill:none;stroke:#ff0000;stroke-width:0.5"/>
    <path id="tri1" d="M 60,5 65,15 55,15 Z" style="fill:#ff0000;stroke:none"/>
  </g>
  <g inkscape:label="Engrave" inkscape:groupmode="layer" id="layer2" transform="translate(0,20)">
    <ellipse id="ell1" cx="15" cy="10" rx="8" ry="4" transform="skewX(20)" style="fill:#0000ff;stroke:none"/>
    <circle id="circ1" cx="40" cy="10" r="5" style="fill:none;stroke:#0000ff;stroke-width:0.3"/>
    <circle id="circ2" cx="60" cy="10" r="4" transform="matrix(1,0.3,-0.4,1,0,0)" style="fill:#0000ff"/>
    <text id="text1" x="70" y="12" style="font-size:6px;fill:#0000ff">Kx</text>
    <image id="image1" x="80" y="2" width="12" height="8" preserveAspectRatio="none" xlink:href="data:image/png;base64,{png}"/>
  </g>
  <g inkscape:label="Hidden" inkscape:groupmode="layer" id="layer3" style="display:none">
    <rect id="rect3" x="80" y="50" width="10" height="5" style="fill:#00ff00"/>
  </g>
</svg>
"""

INKSCAPE_ACTIONS = ";".join([
    "select-by-id:tri1", "transform-rotate:30", "select-clear",
    "select-by-id:arc1", "transform-rotate:15", "select-clear",
    "select-by-id:circ1", "object-to-path", "select-clear",
    # a clone, and a clone of that clone
    "select-by-id:rect1", "clone", "transform-translate:0,38", "clone", "transform-translate:30,0", "select-clear",
    # a clone of a group that holds the skewed ellipse
    "select-by-id:ell1", "selection-group", "clone", "transform-translate:70,20", "select-clear",
])

DOT_GRAPH = """digraph G {
  size="3,2";
  node [fontname="Helvetica"];
  a [shape=ellipse]; b [shape=box]; c [shape=diamond]; d [shape=circle];
  a -> b; a -> c; b -> d; c -> d [arrowhead=dot];
}
"""


def run(cmd, **kw):
    print("+", " ".join(cmd))
    subprocess.run(cmd, check=True, **kw)


def make_inkscape(tmp):
    png = base64.b64encode(png_bytes(6, 4, lambda x, y: (40 * x, 60 * y, 200))).decode()
    src = os.path.join(tmp, "drawing.svg")
    with open(src, "w") as f:
        f.write(INKSCAPE_DRAWING.replace("{png}", png))
    env = dict(os.environ, HOME=os.path.join(tmp, "home"))
    os.makedirs(env["HOME"], exist_ok=True)
    for name, plain in (("inkscape.svg", []), ("inkscape_plain.svg", ["--export-plain-svg"])):
        run(["inkscape", "--actions=" + INKSCAPE_ACTIONS, "--export-type=svg", *plain,
             "--export-filename=" + os.path.join(HERE, name), src], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_potrace(tmp):
    # A 120 x 80 bitmap: a ring, a filled triangle and a bar with a notch.
    w, h = 120, 80

    def black(x, y):
        dx, dy = x - 30, y - 40
        if 15 * 15 <= dx * dx + dy * dy <= 25 * 25:
            return True
        if 60 <= x <= 100 and 10 <= y and (y - 10) >= abs(x - 80) * 1.2 and y <= 45:
            return True
        return 60 <= x <= 110 and 55 <= y <= 70 and not (80 <= x <= 88 and y <= 62)

    rows = []
    for y in range(h):
        bits = [1 if black(x, y) else 0 for x in range(w)]
        rows.append(bytes(int("".join(map(str, bits[i:i + 8])).ljust(8, "0"), 2) for i in range(0, w, 8)))
    pbm = os.path.join(tmp, "shapes.pbm")
    with open(pbm, "wb") as f:
        f.write(b"P4\n%d %d\n" % (w, h) + b"".join(rows))
    run(["potrace", "-s", "-o", os.path.join(HERE, "potrace.svg"), pbm])


def make_dot(tmp):
    gv = os.path.join(tmp, "graph.gv")
    with open(gv, "w") as f:
        f.write(DOT_GRAPH)
    run(["dot", "-Tsvg", "-o", os.path.join(HERE, "dot.svg"), gv])


def matplotlib_figure():
    import matplotlib
    matplotlib.use("Agg")
    matplotlib.rcParams["svg.hashsalt"] = "kestrelux"
    matplotlib.rcParams["svg.fonttype"] = "path"
    matplotlib.rcParams["pdf.fonttype"] = 3
    import matplotlib.pyplot as plt
    from matplotlib.patches import Circle, Polygon
    fig, ax = plt.subplots(figsize=(2.4, 1.6), dpi=72)
    ax.plot([0, 1, 2, 3], [0, 2, 1, 3], color="red", marker="o", markersize=4)
    ax.plot([0, 3], [3, 0], color="blue", marker="s", markersize=3, linestyle="none")
    ax.add_patch(Circle((1.5, 1.5), 0.4, color="green"))
    ax.add_patch(Polygon([[2.2, 0.2], [2.9, 0.4], [2.5, 1.0]], color="orange"))
    ax.set_xticks([0, 3])
    ax.set_yticks([0, 3])
    ax.set_xlim(-0.3, 3.3)
    ax.set_ylim(-0.3, 3.6)
    ax.set_title("Kx")
    fig.tight_layout()
    return fig


def make_matplotlib(tmp):
    fig = matplotlib_figure()
    fig.savefig(os.path.join(HERE, "matplotlib.svg"), format="svg", metadata={"Date": None})


def make_pdftocairo(tmp):
    fig = matplotlib_figure()
    pdf = os.path.join(tmp, "figure.pdf")
    fig.savefig(pdf, format="pdf", metadata={"CreationDate": None, "Creator": None, "Producer": None})
    run(["pdftocairo", "-svg", pdf, os.path.join(HERE, "pdftocairo.svg")])


def main():
    tmp = tempfile.mkdtemp(prefix="kx_svg_fixtures_")
    try:
        make_inkscape(tmp)
        make_potrace(tmp)
        make_dot(tmp)
        make_matplotlib(tmp)
        make_pdftocairo(tmp)
    finally:
        shutil.rmtree(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
