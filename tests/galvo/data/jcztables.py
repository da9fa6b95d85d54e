#!/usr/bin/python3
"""Computes the two 65 x 65 lens-correction tables of an LMC galvo board
from the six distortion values, independently of the program, with numpy.

usage: jcztables.py bulge1 skew1 trapezoid1 bulge2 skew2 trapezoid2
prints 8450 words: the X table (galvo 1) then the Y table (galvo 2), each
row-major, one line each."""
import sys

import numpy as np

THETA = 0.05235987715423107  # 3 degrees


def table(bulge, skew, trapezoid):
    c = np.cos(THETA)
    h = 4096.0 / (1.0 - c)
    i = np.arange(-32, 33, dtype=np.float64)
    u = i / 32.0
    r = (np.cos(np.abs(u) * THETA) - c) * h * (bulge - 1.0) * 8.0 + (trapezoid - 1.0) * 4.0 * 8191.0 * u
    j = np.arange(-32, 33, dtype=np.float64)
    # rows: the outer index i; columns: the inner index j
    v = (j / 32.0)[np.newaxis, :] * r[:, np.newaxis] + ((skew - 1.0) * 4.0 * 4095.0 * u)[:, np.newaxis]
    v = np.sign(v) * np.floor(np.abs(v) + 0.5)  # halves away from zero
    words = np.minimum(np.abs(v), 4095.0).astype(np.int64)
    words[v < 0] += 0x8000
    return words


def main():
    b1, s1, t1, b2, s2, t2 = (float(a) for a in sys.argv[1:7])
    x = table(b1, s1, t1)
    y = table(b2, s2, t2).T  # galvo 2's own index runs along the columns
    print(" ".join(str(w) for w in x.ravel()))
    print(" ".join(str(w) for w in y.ravel()))


if __name__ == "__main__":
    main()
