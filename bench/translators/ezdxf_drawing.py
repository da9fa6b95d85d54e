#!/usr/bin/python3
"""Writes a drawing of 50,000 entities through python3-ezdxf (release 2018,
millimetres), as a file another program saved: lines, circles, arcs, light
polylines with bulges, ellipses and cubic splines on ten layers, in the same
shares as the generated mixed drawing of the import benchmarks, from a fixed
random sequence. Used by bench/app/import_window.sh.
Usage: ezdxf_drawing.py <file.dxf>"""
import math
import random
import sys

import ezdxf

rng = random.Random(20261216)
doc = ezdxf.new("R2018", setup=False)
doc.units = ezdxf.units.MM
for layer in range(10):
    doc.layers.add("L%d" % layer, color=layer + 1)
msp = doc.modelspace()
for i in range(50000):
    attribs = {"layer": "L%d" % (i % 10)}
    x, y = rng.random() * 600.0, rng.random() * 400.0
    kind = i % 10
    if kind <= 2:
        msp.add_line((x, y), (x + 20.0 * rng.random(), y + 20.0 * rng.random()), dxfattribs=attribs)
    elif kind == 3:
        msp.add_circle((x, y), 1.0 + 10.0 * rng.random(), dxfattribs=attribs)
    elif kind == 4:
        msp.add_arc((x, y), 1.0 + 10.0 * rng.random(), 360.0 * rng.random(), 360.0 * rng.random(),
                    dxfattribs=attribs)
    elif kind <= 6:
        points = [(x + 20.0 * rng.random(), y + 20.0 * rng.random(), 0.0, 0.0,
                   rng.random() - 0.5 if k % 3 == 0 else 0.0) for k in range(12)]
        msp.add_lwpolyline(points, format="xyseb", close=i % 20 < 10, dxfattribs=attribs)
    elif kind == 7:
        end = math.tau if i % 20 < 10 else 1.0 + 4.0 * rng.random()
        msp.add_ellipse((x, y), (5.0 + 5.0 * rng.random(), 5.0 * rng.random()), 0.2 + 0.7 * rng.random(), 0.0, end,
                        dxfattribs=attribs)
    else:
        points = [(x + 2.0 * k, y + 20.0 * rng.random()) for k in range(24)]
        msp.add_open_spline(points, degree=3, dxfattribs=attribs)
doc.saveas(sys.argv[1])
