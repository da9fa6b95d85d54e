#!/usr/bin/python3
# Writes the DXF fixtures of the reader tests and, beside each, the outlines
# an independent reader (python3-ezdxf) draws for its entities.
#
#   cd tests/translators/data/dxf && /usr/bin/python3 make_fixtures.py
#
# "<name>.outlines": one outline a line, "x y x y ...", flattened within
# 0.01 mm, in millimetres after the drawing unit and the $EXTMIN shift.
import math
import re

import ezdxf
from ezdxf import path as ezpath
from ezdxf.math import BSpline

UNIT_MM = {0: 1.0, 1: 25.4, 2: 304.8, 4: 1.0, 5: 10.0, 6: 1000.0}


# Blocks that insert each other: their inserts keep only their own shapes.
CIRCULAR = {'C', 'D'}


def entity_paths(e, scale, depth=0):
    if e.dxftype() == 'INSERT':
        if depth > 8:
            return []
        out = []
        for ve in e.virtual_entities():
            if ve.dxftype() == 'INSERT' and ve.dxf.name in CIRCULAR and e.dxf.name in CIRCULAR:
                continue
            out += entity_paths(ve, scale, depth + 1)
        return out
    if e.dxftype() == 'POLYLINE' and e.is_poly_face_mesh:
        out = []
        for face in e.faces():
            pts = [v.dxf.location for v in face[:-1]]
            out.append(pts + pts[:1])
        return out
    if e.dxftype() == 'SPLINE' and e.dxf.flags & 2:
        return [periodic_points(e)]
    try:
        p = ezpath.make_path(e)
    except TypeError:
        return []
    # 0.01 mm, whatever the drawing unit.
    return [list(sub.flattening(0.01 / scale)) for sub in (p.sub_paths() if p.has_sub_paths else [p])]


def periodic_points(e):
    # This release of the library draws a periodic spline as if its ends
    # were clamped. The closed curve: the first `degree` points again after
    # the last, the knot spacing repeated, the parameter from knot `degree`
    # to knot n + `degree`; sampled densely with the library's evaluator.
    d = e.dxf.degree
    pts = [tuple(p)[:2] for p in e.control_points]
    n = len(pts)
    knots = list(e.knots)
    for _ in range(d):
        knots.append(knots[-1] + knots[len(knots) - n] - knots[len(knots) - n - 1])
    curve = BSpline(pts + pts[:d], order=d + 1, knots=knots)
    a, b = knots[d], knots[n + d]
    steps = 200 * n
    return [curve.point(a + (b - a) * i / steps) for i in range(steps + 1)]


def outlines(doc):
    scale = UNIT_MM.get(doc.header.get('$INSUNITS', 0), 1.0)
    ext = doc.header.get('$EXTMIN', (0, 0, 0))
    ox, oy = (ext[0], ext[1]) if doc.header.get('$EXTMAX', (0, 0, 0))[0] >= ext[0] else (0, 0)
    lines = []
    for e in doc.modelspace():
        for pts in entity_paths(e, scale):
            lines.append(' '.join('%.6f %.6f' % ((v[0] - ox) * scale, (v[1] - oy) * scale) for v in pts))
    return '\n'.join(lines) + '\n'


def save(doc, name):
    doc.saveas(name)
    with open(name.replace('.dxf', '.outlines'), 'w') as f:
        f.write(outlines(ezdxf.readfile(name)))


# R12: an arc seen from below, 2D polylines with bulges (open, closed), a
# polyface of two triangles sharing an edge.
doc = ezdxf.new('R12')
msp = doc.modelspace()
doc.layers.new('RED', dxfattribs={'color': 1})
msp.add_line((0, 0), (20, 5), dxfattribs={'layer': 'RED'})
msp.add_arc((10, 0), 5, 0, 90, dxfattribs={'extrusion': (0, 0, -1)})
msp.add_arc((40, 40), 8, 350, 10)
msp.add_circle((60, 10), 4, dxfattribs={'color': 5})
msp.add_polyline2d([(0, 20, 0, 0, 1), (10, 20, 0, 0, -0.5), (20, 20, 0, 0, 0), (20, 30, 0, 0, 0)],
                   format='xyseb')
msp.add_polyline2d([(30, 20, 0, 0, 0.41421356), (40, 20, 0, 0, 0), (40, 30, 0, 0, 0)], format='xyseb',
                   close=True)
pf = msp.add_polyface()
pf.append_faces([[(50, 50, 0), (60, 50, 0), (55, 58, 0)], [(60, 50, 0), (65, 58, 0), (55, 58, 0)]])
pf.optimize()
save(doc, 'entities_r12.dxf')

# R2000 in inches with the extents' corner as the origin: light polylines
# with bulges, ellipses whole and partial, an arc seen from below.
doc = ezdxf.new('R2000')
doc.header['$INSUNITS'] = 1
doc.header['$EXTMIN'] = (5, 5, 0)
doc.header['$EXTMAX'] = (20, 20, 0)
msp = doc.modelspace()
msp.add_lwpolyline([(6, 6, 0.5), (8, 6, 0), (8, 8, -1), (6, 8, 0)], format='xyb', close=True)
msp.add_lwpolyline([(10, 10, 1), (12, 10, 0), (12, 12, 0)], format='xyb')
msp.add_lwpolyline([(14, 14, 0.3), (16, 14, 0)], format='xyb', dxfattribs={'extrusion': (0, 0, -1)})
msp.add_ellipse((10, 15), major_axis=(2, 1), ratio=0.5)
msp.add_ellipse((15, 10), major_axis=(0, 2), ratio=0.25, start_param=0.5, end_param=3.5)
msp.add_arc((18, 18), 1, 30, 120, dxfattribs={'extrusion': (0, 0, -1)})
save(doc, 'entities_r2000.dxf')

# R2018 with its many table and object records around a few plain entities.
doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
doc.layers.new('CUT', dxfattribs={'color': 3})
msp.add_line((0, 0), (30, 0), dxfattribs={'layer': 'CUT'})
msp.add_circle((15, 15), 10, dxfattribs={'layer': 'CUT'})
msp.add_lwpolyline([(0, 40), (30, 40), (30, 60), (0, 60)], close=True, dxfattribs={'color': 1})
msp.add_arc((50, 50), 10, 45, 300, dxfattribs={'color': 5})
msp.add_ellipse((60, 10), major_axis=(10, 5), ratio=0.4)
save(doc, 'entities_r2018.dxf')

# Blocks: A inserts B, defined after it; B inserts E (three levels); C and D
# insert each other; a block with a base point, inserted scaled and turned.
doc = ezdxf.new('R2000', units=4)
msp = doc.modelspace()
a = doc.blocks.new('A')
a.add_line((0, 0), (10, 0), dxfattribs={'color': 1})
a.add_blockref('B', (0, 5))
b = doc.blocks.new('B')
b.add_circle((0, 0), 2, dxfattribs={'color': 5})
b.add_blockref('E', (5, 0), dxfattribs={'rotation': 90})
e = doc.blocks.new('E')
e.add_line((0, 0), (3, 0))
c = doc.blocks.new('C')
c.add_line((0, 0), (0, 4))
c.add_blockref('D', (1, 0))
d = doc.blocks.new('D')
d.add_line((0, 0), (4, 4))
d.add_blockref('C', (1, 0))
based = doc.blocks.new('BASED', base_point=(10, 10))
based.add_line((10, 10), (20, 10))
msp.add_blockref('A', (20, 20))
msp.add_blockref('A', (50, 20), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 30})
msp.add_blockref('C', (0, 50))
msp.add_blockref('BASED', (100, 0), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 90})
save(doc, 'blocks_r2000.dxf')

# Splines: a clamped uniform cubic (exact Beziers), a quadratic, one with a
# weight of 2 and one with uneven knots (both approximated).
doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
cubic = [(0, 0), (10, 0), (10, 10), (0, 10), (5, 5), (8, 2)]
msp.add_open_spline(cubic)
msp.add_open_spline([(20, 0), (30, 10), (40, 0), (50, 10)], degree=2)
msp.add_rational_spline([(x, y + 20) for x, y in cubic], [1, 2, 1, 1, 1, 1])
msp.add_open_spline([(x + 20, y + 20) for x, y in cubic], knots=[0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4])
save(doc, 'splines_r2018.dxf')

# A periodic (closed) spline.
doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
spline = msp.add_spline(dxfattribs={'flags': 1 | 2 | 8, 'degree': 3})
spline.control_points = [(0, 0), (10, 0), (10, 10), (0, 10)]
spline.knots = [0, 1, 2, 3, 4, 5, 6, 7]
save(doc, 'periodic_r2018.dxf')

# Text: TEXT with its control codes and justifications, MTEXT with inline
# codes, paragraphs and attachment points. "<name>.texts" holds each text
# entity's plain text as that library reads it, one a line, a line feed
# written as "\n". This release of the library leaves "\U+XXXX" in MTEXT
# as it is: the script reads it as the character it names.
def save_texts(doc, name):
    doc.saveas(name)
    doc = ezdxf.readfile(name)
    lines = []
    for e in doc.modelspace():
        if e.dxftype() == 'MTEXT':
            lines.append(re.sub(r'\\U\+([0-9A-Fa-f]{4})', lambda m: chr(int(m.group(1), 16)),
                                e.plain_text(split=False)))
        elif e.dxftype() == 'TEXT':
            lines.append(e.plain_text())
    with open(name.replace('.dxf', '.texts'), 'w', encoding='utf-8') as f:
        f.write(''.join(t.replace('\n', '\\n') + '\n' for t in lines))


doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
msp.add_text('Plain', dxfattribs={'insert': (0, 0), 'height': 5})
msp.add_text('Angle 45%%d %%p0.1 %%c8', dxfattribs={'insert': (0, 10), 'height': 3, 'rotation': 30})
msp.add_text('Centred', dxfattribs={'insert': (0, 20), 'align_point': (50, 20), 'halign': 1, 'height': 4})
msp.add_text('Wide', dxfattribs={'insert': (0, 30), 'height': 4, 'width': 2})
msp.add_mtext(r'{\fArial|b1|i0;Hello}\PWorld', dxfattribs={'insert': (0, 60), 'char_height': 5, 'width': 80})
msp.add_mtext(r'\H2.5;Big \C1;red \\ back \{brace\} caf\U+00E9',
              dxfattribs={'insert': (0, 80), 'char_height': 3, 'width': 80})
msp.add_mtext(r'Middle\Pof\Pthree', dxfattribs={'insert': (100, 100), 'char_height': 4, 'width': 40,
                                                 'attachment_point': 5})
save_texts(doc, 'text_r2018.dxf')

# An R12 drawing in code page 1252: the degree sign and an accented letter
# are single bytes.
doc = ezdxf.new('R12')
doc.header['$DWGCODEPAGE'] = 'ANSI_1252'
msp = doc.modelspace()
msp.add_text('25° café', dxfattribs={'insert': (0, 0), 'height': 5})
msp.add_text('%%d and é', dxfattribs={'insert': (0, 10), 'height': 5})
save_texts(doc, 'text_r12_ansi.dxf')
