#!/usr/bin/env python3
# Waits, on the X display of $DISPLAY, until a rectangle of the screen has
# changed and then stayed the same for a quiet time; prints the moment of
# its last change (milliseconds since the epoch, the clock of `date +%s%N`).
# The benchmarks of the real window use it for "the drawing is on the
# screen": the rectangle is chosen inside the drawing, away from anything
# that moves by itself (the dashes around a selection, a blinking caret).
#
# The rectangle is read with XGetImage straight from the server, about
# every 5 ms, so the moment printed is at most one read late.
#
# Protocol: it reads the rectangle once and prints "ready"; the caller then
# does what should change it and writes one line (anything) to its standard
# input; from then on the first read that differs from the one before the
# line counts as the change. With "--now" instead of a quiet time first, it
# does not wait for a change: it waits only for the quiet time (the
# rectangle may already be changing).
# Usage: screensettle.py <x> <y> <width> <height> <quiet ms> [bound s, default 60] [--now]
import ctypes
import ctypes.util
import hashlib
import select
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def now_ms():
    return time.time_ns() // 1000000


def main():
    args = [a for a in sys.argv[1:] if a != "--now"]
    wait_for_change = "--now" not in sys.argv[1:]
    if len(args) < 5:
        sys.exit("usage: screensettle.py <x> <y> <width> <height> <quiet ms> [bound s] [--now]")
    x, y, w, h, quiet = (int(a) for a in args[:5])
    bound = float(args[5]) if len(args) > 5 else 60.0
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("screensettle: cannot open the display")
    root = x11.XDefaultRootWindow(dpy)

    def read():
        p = x11.XGetImage(dpy, root, x, y, w, h, ALL_PLANES, Z_PIXMAP)
        if not p:
            sys.exit("screensettle: the rectangle %d,%d %dx%d cannot be read" % (x, y, w, h))
        image = XImage.from_address(p)
        digest = hashlib.md5(ctypes.string_at(image.data, image.bytes_per_line * image.height)).digest()
        x11.XFree(image.data)
        x11.XFree(p)
        return digest

    before = read()
    print("ready", flush=True)
    if wait_for_change:
        sys.stdin.readline()
    deadline = time.monotonic() + bound
    last = before
    changed_at = now_ms()
    changed = not wait_for_change
    while time.monotonic() < deadline:
        t = now_ms()
        cur = read()
        if cur != last:
            last = cur
            changed_at = t
            changed = True
        elif changed and t - changed_at >= quiet:
            print(changed_at, flush=True)
            return
        select.select([], [], [], 0.005)
    sys.exit("screensettle: the rectangle %s within %.0f s" % ("did not settle" if changed else "never changed",
                                                               bound))


main()
