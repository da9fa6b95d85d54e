#!/usr/bin/env python3
"""Recomputes the galvo correction solver's six results for five perturbed
3 x 3 grids, in single precision with numpy, from the solver's formulas.
Writes one line per grid: field size, pattern fraction, the 18 coordinates of
the measured points (k = 3 * col + row), then scale X, scale Y, trapezoid X,
trapezoid Y, bulge X, bulge Y."""
import numpy as np

f32 = np.float32


def solve(F, s, pts):
    F, s = f32(F), f32(s)
    P = lambda col, row: pts[3 * col + row]
    x = lambda col, row: f32(P(col, row)[0])
    y = lambda col, row: f32(P(col, row)[1])
    two = f32(2)
    d1 = x(2, 0) - x(0, 0)
    d2 = x(2, 2) - x(0, 2)
    d3 = y(0, 0) - y(0, 2)
    d4 = y(2, 0) - y(2, 2)
    W = (d1 + d2) / two
    H = (d3 + d4) / two
    A = s * f32(65536)
    a0 = f32(0.05235988)
    c0 = np.cos(a0)
    K = f32(4096) / (f32(1) - c0) * s
    L = (np.cos(a0 * s) - c0) * K
    D = (np.cos(f32(0)) - c0) * K - L
    bowX = ((x(0, 0) + x(0, 2)) / two - x(0, 1)) - ((x(2, 0) + x(2, 2)) / two - x(2, 1))
    bowY = ((y(0, 2) + y(2, 2)) / two - y(1, 2)) - ((y(0, 0) + y(2, 0)) / two - y(1, 0))
    bx = bowX * f32(0.5) / W * A / D
    by = bowY * f32(0.5) / H * A / D
    bulgeX = bx * f32(0.125) + f32(1)
    bulgeY = by * f32(0.125) + f32(1)
    trapX = f32(1) - (d2 - d1) * f32(0.25) / H * A / f32(4095) * f32(0.125)
    trapY = f32(1) - (d3 - d4) * f32(0.25) / W * A / f32(4095) * f32(0.125)
    tx = two * bx * L
    ty = two * by * L
    scaleX = (A - tx) / f32(65536) * F / (W - tx / (s * F))
    scaleY = (A - ty) / f32(65536) * F / (H - ty / (s * F))
    return [scaleX, scaleY, trapX, trapY, bulgeX, bulgeY]


def nominal(F, s):
    c = F * s / 2
    return [np.array([(k // 3 - 1) * c, (1 - k % 3) * c]) for k in range(9)]


rng = np.random.default_rng(107)
cases = [(110.0, 0.8), (110.0, 0.5), (200.0, 0.9), (70.0, 0.7), (300.0, 0.6)]
for F, s in cases:
    grid = nominal(F, s)
    # Each point moved by up to 1.5 % of the pattern size, plus a small
    # overall stretch so that the scales differ from 1 as well.
    spread = 0.015 * F * s
    stretch = np.array([1.0 + rng.uniform(-0.02, 0.02), 1.0 + rng.uniform(-0.02, 0.02)])
    pts = [np.round(p * stretch + rng.uniform(-spread, spread, 2), 4) for p in grid]
    results = solve(F, s, pts)
    fields = [F, s] + [v for p in pts for v in p] + [float(r) for r in results]
    print(" ".join(repr(float(v)) for v in fields))
