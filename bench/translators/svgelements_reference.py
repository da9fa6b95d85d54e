#!/usr/bin/python3
"""Reference timing for the SVG import benchmark: reads the file that
bench_translators writes ($TMPDIR/kx_bench_svgimport.svg, or the path given)
with svgelements (Debian: python3-svgelements), the way an importer would:
SVG.parse, then a walk over every shape. Run with the Debian Python. The
peak is the whole process's largest resident size, as /usr/bin/time -v gives
it; bench_svgimport_road_peak prints ours the same way."""
import os
import resource
import sys
import tempfile
import time

from svgelements import SVG, Shape

path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(tempfile.gettempdir(), "kx_bench_svgimport.svg")
start = time.perf_counter()
svg = SVG.parse(path)
count = 0
for element in svg.elements():
    if isinstance(element, Shape):
        count += len(list(element.segments()))
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"svgelements: {os.path.getsize(path) / 1e6:.1f} MB, {count} segments, {elapsed:.2f} s, peak {peak:.1f} MB")
