#!/usr/bin/python3
"""Renders the nine fisheye views of the asymmetric 4 x 11 circle grid
(21.75 mm spacing, 7 mm radius) that the lens wizard test captures.

Every camera pixel is taken back through OpenCV's own fisheye model
(cv2.fisheye.undistortPoints) onto the board plane and the printed pattern
is read there, so the pictures come from the library's reference projection
and from nothing in the program. The first view lies flat (facing the
camera) in the top-left corner, as the wizard's guide asks for first.

Run from this folder: /usr/bin/python3 make_views.py
It writes fisheye_1.png .. fisheye_9.png and truth.txt (the lens).
"""
import math

import cv2
import numpy as np

WIDTH, HEIGHT = 1600, 1200
K = np.array([[672.0, 0.0, 799.5], [0.0, 672.0, 599.5], [0.0, 0.0, 1.0]])
D = np.array([0.05, -0.02, 0.004, -0.001])

SPACING, RADIUS, MARGIN, PPM = 21.75, 7.0, 20.0, 12.0
CENTRE = (3 * SPACING + SPACING / 2, 5 * SPACING)  # middle of the grid, mm


def pattern():
    w = int((7 * SPACING + 2 * MARGIN) * PPM)
    h = int((10 * SPACING + 2 * MARGIN) * PPM)
    img = np.full((h, w), 255, np.uint8)
    for i in range(11):
        for j in range(4):
            x = ((2 * j + i % 2) * SPACING + MARGIN) * PPM
            y = (i * SPACING + MARGIN) * PPM
            cv2.circle(img, (round(x * 16), round(y * 16)), round(RADIUS * PPM * 16), 0, cv2.FILLED,
                       cv2.LINE_AA, 4)
    return img


def pose(centre_cam, tilt_x, tilt_y):
    """Board rotated by the tilts (degrees), its grid centre at centre_cam (mm)."""
    rx = cv2.Rodrigues(np.array([math.radians(tilt_x), 0.0, 0.0]))[0]
    ry = cv2.Rodrigues(np.array([0.0, math.radians(tilt_y), 0.0]))[0]
    r = ry @ rx
    t = np.array(centre_cam, float) - r @ np.array([CENTRE[0], CENTRE[1], 0.0])
    return r, t


def render(board, r, t):
    ys, xs = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    pixels = np.stack([xs.ravel(), ys.ravel()], axis=1).reshape(-1, 1, 2)
    rays = cv2.fisheye.undistortPoints(pixels, K, D).reshape(-1, 2)
    # Normalised ray (x, y, 1) meets the plane z = 0 of the board where
    # H (u, v, 1) ~ (x, y, 1), H = [r1 r2 t].
    h = np.column_stack([r[:, 0], r[:, 1], t])
    hi = np.linalg.inv(h)
    ones = np.ones((rays.shape[0], 1))
    uvw = np.hstack([rays, ones]) @ hi.T
    valid = uvw[:, 2] > 1e-9
    u = np.where(valid, uvw[:, 0] / np.where(valid, uvw[:, 2], 1), -1e6)
    v = np.where(valid, uvw[:, 1] / np.where(valid, uvw[:, 2], 1), -1e6)
    map_x = ((u + MARGIN) * PPM).reshape(HEIGHT, WIDTH).astype(np.float32)
    map_y = ((v + MARGIN) * PPM).reshape(HEIGHT, WIDTH).astype(np.float32)
    return cv2.remap(board, map_x, map_y, cv2.INTER_LINEAR,
                     borderMode=cv2.BORDER_CONSTANT, borderValue=255)


VIEWS = [
    # (grid centre in camera space, mm), tilt about x, tilt about y
    ((-150.0, -200.0, 300.0), 0.0, 0.0),   # flat, top left: the guide's first position
    ((250.0, -170.0, 420.0), 0.0, 20.0),
    ((-250.0, 170.0, 420.0), 20.0, 0.0),
    ((250.0, 170.0, 420.0), -20.0, -20.0),
    ((0.0, 0.0, 380.0), 0.0, 0.0),
    ((0.0, -150.0, 400.0), 25.0, 10.0),
    ((0.0, 150.0, 400.0), -25.0, -10.0),
    ((-180.0, 60.0, 400.0), 10.0, 15.0),
    ((180.0, -60.0, 400.0), -10.0, -15.0),
]


def main():
    board = pattern()
    for n, (centre, tx, ty) in enumerate(VIEWS, 1):
        r, t = pose(centre, tx, ty)
        cv2.imwrite(f"fisheye_{n}.png", render(board, r, t))
    with open("truth.txt", "w") as f:
        f.write("picture %d x %d\n" % (WIDTH, HEIGHT))
        f.write("fx %.2f fy %.2f cx %.2f cy %.2f\n" % (K[0, 0], K[1, 1], K[0, 2], K[1, 2]))
        f.write("k1..k4 %s\n" % " ".join("%g" % d for d in D))


if __name__ == "__main__":
    main()
