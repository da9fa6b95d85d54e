#!/usr/bin/python3
"""Reference timing for the DXF import benchmarks: reads the files that
bench_translators writes ($TMPDIR/kx_bench_dxfimport.dxf and
$TMPDIR/kx_bench_dxfimport_mixed.dxf, or the paths given) with python3-ezdxf,
ezdxf.readfile and then a walk over the modelspace that touches every
entity's points. Run with the Debian Python."""
import os
import sys
import tempfile
import time

import ezdxf



def walk(path):
    start = time.perf_counter()
    doc = ezdxf.readfile(path)
    count = 0
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == 'LINE':
            count += 2 if e.dxf.start and e.dxf.end else 0
        elif kind == 'LWPOLYLINE':
            count += len(e.get_points())
        elif kind in ('CIRCLE', 'ARC'):
            count += 1 if e.dxf.center and e.dxf.radius else 0
        elif kind == 'ELLIPSE':
            count += 2 if e.dxf.center and e.dxf.major_axis else 0
        elif kind == 'SPLINE':
            count += len(e.control_points) + len(e.knots)
    elapsed = time.perf_counter() - start
    print(f"ezdxf: {path}: {os.path.getsize(path) / 1e6:.1f} MB, {count} points, {elapsed:.2f} s")


paths = sys.argv[1:] or [os.path.join(tempfile.gettempdir(), name)
                         for name in ("kx_bench_dxfimport.dxf", "kx_bench_dxfimport_mixed.dxf")]
for path in paths:
    walk(path)
