#!/usr/bin/python3
# Writes the drawings of the "as drawn" reader tests with an independent DXF
# library (python3-ezdxf):
#
#   cd tests/translators/data/dxf && /usr/bin/python3 make_asdrawn.py
#
# The tests compute what each should look like themselves (their own de
# Boor evaluation, their own array arithmetic); "asdrawn_fitpoints.outlines"
# is that library's drawing of the fit-point spline, flattened within
# 0.001 mm, for comparison.
import ezdxf
from ezdxf import path as ezpath

# Closed periodic splines as writers make them: the first `degree` control
# points repeated after the last, an even knot vector; one rational.
doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
plain = msp.add_spline()
plain.set_closed([(0, 0, 0), (40, 0, 0), (45, 30, 0), (10, 40, 0), (-5, 20, 0)], degree=3)
rational = msp.add_spline()
rational.set_closed_rational([(60, 0, 0), (90, 0, 0), (90, 30, 0), (60, 30, 0)], weights=[1, 3, 1, 0.5], degree=3)
doc.saveas('asdrawn_periodic.dxf')

# A spline given by its fit points only.
doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
msp.add_spline(fit_points=[(0, 0), (10, 10), (20, 0), (30, 10)])
doc.saveas('asdrawn_fitpoints.dxf')
with open('asdrawn_fitpoints.outlines', 'w') as f:
    for e in ezdxf.readfile('asdrawn_fitpoints.dxf').modelspace():
        f.write(' '.join('%.6f %.6f' % (v[0], v[1]) for v in ezpath.make_path(e).flattening(0.001)) + '\n')

# Model space only: a circle in model space and one in paper space; lines on
# a frozen and on a switched-off layer; a 2 x 3 array of a block (MINSERT),
# turned by 30 degrees.
doc = ezdxf.new('R2018', units=4)
msp = doc.modelspace()
doc.layers.new('FROZEN').freeze()
doc.layers.new('OFF').off()
msp.add_circle((10, 10), 5)
doc.layout('Layout1').add_circle((50, 50), 5)
msp.add_line((0, 30), (20, 30), dxfattribs={'layer': 'FROZEN'})
msp.add_line((0, 40), (20, 40), dxfattribs={'layer': 'OFF'})
square = doc.blocks.new('SQ')
square.add_lwpolyline([(0, 0), (4, 0), (4, 4), (0, 4)], close=True)
msp.add_blockref('SQ', (100, 0), dxfattribs={'rotation': 30}).grid(size=(2, 3), spacing=(10, 20))
doc.saveas('asdrawn_spaces.dxf')
