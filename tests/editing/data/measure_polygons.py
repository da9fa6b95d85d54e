#!/usr/bin/env python3
# Writes measure_polygons.txt: random star-shaped polygons (simple, some
# clockwise) with the area and perimeter Shapely computes for them.
#   /usr/bin/python3 measure_polygons.py > measure_polygons.txt   (python3-shapely)
import math
import random

from shapely.geometry import Polygon

random.seed(91)
print("# x1 y1 x2 y2 ...;area;perimeter  (made by measure_polygons.py with Shapely)")
for n in range(16):
    count = random.randint(3, 24)
    cx, cy = random.uniform(-200, 200), random.uniform(-200, 200)
    angles = sorted(random.uniform(0, 2 * math.pi) for _ in range(count))
    if n % 2:
        angles.reverse()
    pts = []
    for a in angles:
        r = random.uniform(1, 80)
        pts.append((round(cx + r * math.cos(a), 3), round(cy + r * math.sin(a), 3)))
    poly = Polygon(pts)
    if not poly.is_valid:
        continue
    coords = " ".join("%g %g" % p for p in pts)
    print("%s;%.6f;%.6f" % (coords, poly.area, poly.length))
