#!/usr/bin/env python3
"""Reference figures beside bench_bitmap's BM_ProcessedViewRefresh.

Writes one 12 Mpx grey photograph-like picture (4000 x 3000, the same
shading and texture the benchmark makes up), then times on it:
  - OpenCV's cv2.GaussianBlur with the sigma of each Enhance Radius
    (python3-opencv), the blur step alone;
  - ImageMagick's `convert -unsharp` at the same radii, a whole
    read-sharpen-write run;
and finally runs the benchmark itself on the same picture through
KX_BENCH_PHOTO.

Usage: adjustimage_reference.py BENCH_BITMAP_BINARY [WORK_FOLDER]
"""
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

RADII = (0, 4, 20)


def photo():
    h, w = 3000, 4000
    y, x = np.mgrid[0:h, 0:w]
    shade = 128 + 90 * np.sin(x / 300.0) * np.cos(y / 211.0)
    rng = np.random.default_rng(12345)
    noise = rng.integers(0, 16, size=(h, w)) - 8
    return np.clip(shade + noise, 0, 255).astype(np.uint8)


def best_of(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times) * 1000.0


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    bench = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp()
    image = photo()
    path = os.path.join(work, "photo.png")
    cv2.imwrite(path, image)
    print(f"picture: {path} {image.shape[1]} x {image.shape[0]}")
    for r in RADII:
        if r == 0:
            print("radius 0: no blur")
            continue
        # The kernel of the bitmap's sharpening: size 2r - 1, sigma from OpenCV's rule.
        ms = best_of(5, lambda: cv2.GaussianBlur(image, (2 * r - 1, 2 * r - 1), 0))
        print(f"radius {r}: cv2.GaussianBlur {ms:.1f} ms (best of 5)")
    for r in RADII:
        out = os.path.join(work, f"unsharp{r}.png")
        ms = best_of(3, lambda: subprocess.run(
            ["convert", path, "-unsharp", f"{r}x{max(r, 1) / 2.0}+2.5+0", out], check=True))
        print(f"radius {r}: convert -unsharp {ms:.1f} ms (read, sharpen, write; best of 3)")
    env = dict(os.environ, KX_BENCH_PHOTO=path)
    subprocess.run([bench, "--benchmark_filter=BM_ProcessedViewRefresh", "--benchmark_repetitions=3",
                    "--benchmark_report_aggregates_only=true"], env=env, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
