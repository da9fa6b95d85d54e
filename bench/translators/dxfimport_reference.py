#!/usr/bin/python3
"""Reference timing for the DXF import benchmark: reads the file that
bench_translators writes ($TMPDIR/kx_bench_dxfimport.dxf, or the path given)
with python3-ezdxf, ezdxf.readfile and then a walk over the modelspace that
touches every entity's points. Run with the Debian Python."""
import os
import sys
import tempfile
import time

import ezdxf

path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(tempfile.gettempdir(), "kx_bench_dxfimport.dxf")
start = time.perf_counter()
doc = ezdxf.readfile(path)
count = 0
for e in doc.modelspace():
    if e.dxftype() == 'LINE':
        count += 2 if e.dxf.start and e.dxf.end else 0
    elif e.dxftype() == 'LWPOLYLINE':
        count += len(e.get_points())
elapsed = time.perf_counter() - start
print(f"ezdxf: {os.path.getsize(path) / 1e6:.1f} MB, {count} points, {elapsed:.2f} s")
