#!/usr/bin/env python3
# Presses keys on the X display of $DISPLAY from a process already running,
# and optionally waits until a window is no longer shown, printing the
# moments (milliseconds since the epoch, the clock of `date +%s%N`).
# The benchmarks of the real window time what the user waits for from the
# key press on: a key sent by a new `xdotool` process reaches the program
# only after that process has started, loaded its libraries and connected
# (tens of milliseconds on a quiet machine, hundreds on a busy one), and a
# window's closing seen by starting `xdotool search` again and again is seen
# up to one such start late. Here both happen in this one process.
#
# Protocol: it connects, prints "ready" and waits for one line (anything) on
# its standard input; then it presses and releases the keys (XTEST, as
# xdotool does), flushes them to the server and prints the moment just
# before they were sent. With
# --until-unmapped WINDOW it then reads the window's state about every
# millisecond and prints the first moment it is not viewable (unmapped or
# gone), as `xdotool search --onlyvisible` would no longer find it.
# With --keep FILE X Y W H it writes, before the keys, a digest of that
# rectangle of the screen to FILE; with --until-new FILE X Y W H it waits,
# after the keys (and after the window closed, with --until-unmapped), for
# the first read of the rectangle that shows neither what it showed before
# the keys nor what FILE kept (nor one colour alone, a window's background
# before its program has drawn it), and prints that moment: a dialog closed
# over the canvas, the canvas drawn anew where the dialog was.
# Usage: xkeys.py <keys, e.g. alt+t or Return> [--until-unmapped <window id>]
#                 [--keep|--until-new <file> <x> <y> <w> <h>] [bound s, default 120]
import ctypes
import ctypes.util
import hashlib
import select
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def digest_of(dpy, rect):
    """The rectangle's digest, or None while it is one colour (an exposed
    window's background before the program has drawn it)."""
    x, y, w, h = rect
    p = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), x, y, w, h, 0xFFFFFFFF, 2)
    if not p:
        sys.exit("xkeys: the rectangle %d,%d %dx%d cannot be read" % rect)
    image = XImage.from_address(p)
    pixels = ctypes.string_at(image.data, image.bytes_per_line * image.height)
    step = image.bits_per_pixel // 8
    uniform = step > 0 and image.bytes_per_line == w * step and pixels == pixels[:step] * (w * h)
    digest = None if uniform else hashlib.md5(pixels).hexdigest()
    x11.XFree(image.data)
    x11.XFree(p)
    return digest


x11.XGetWindowAttributes.restype = ctypes.c_int
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
IS_VIEWABLE = 2

# A window destroyed while it is read is an X error; Xlib's default handler
# would end this process. It counts as not shown.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
errors = []


def on_error(_display, _event):
    errors.append(1)
    return 0


keep_handler = ERROR_HANDLER(on_error)


def now_ms():
    return time.time_ns() // 1000000


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit("usage: xkeys.py <keys> [--until-unmapped <window id>] [bound s]")
    keys = args[0].split("+")
    window = None
    keep = until_new = None
    rest = args[1:]
    while rest[:1] and rest[0].startswith("--"):
        option = rest[0]
        if option == "--until-unmapped" and len(rest) >= 2:
            window = int(rest[1], 0)
            rest = rest[2:]
        elif option in ("--keep", "--until-new") and len(rest) >= 6:
            spec = (rest[1], tuple(int(v) for v in rest[2:6]))
            if option == "--keep":
                keep = spec
            else:
                until_new = spec
            rest = rest[6:]
        else:
            sys.exit("xkeys: %s needs its arguments" % option)
    bound = float(rest[0]) if rest else 120.0
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("xkeys: cannot open the display")
    x11.XSetErrorHandler(keep_handler)
    names = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L", "super": "Super_L"}
    codes = []
    for key in keys:
        sym = x11.XStringToKeysym(names.get(key.lower(), key).encode())
        code = x11.XKeysymToKeycode(dpy, sym) if sym else 0
        if not code:
            sys.exit("xkeys: no key code for %r" % key)
        codes.append(code)
    shown_before = None
    if until_new:
        with open(until_new[0]) as f:
            kept = f.read().strip()
        shown_before = digest_of(dpy, until_new[1])
    print("ready", flush=True)
    sys.stdin.readline()
    if keep:
        with open(keep[0], "w") as f:
            f.write(str(digest_of(dpy, keep[1])) + "\n")
    # Modifiers first, released last, as a person presses a chord. The
    # moment is taken before the keys leave: the program may handle them
    # before this process runs again.
    sent = now_ms()
    for code in codes:
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XFlush(dpy)
    print(sent, flush=True)
    deadline = time.monotonic() + bound
    if window is not None:
        attributes = XWindowAttributes()
        while True:
            del errors[:]
            ok = x11.XGetWindowAttributes(dpy, window, ctypes.byref(attributes))
            if not ok or errors or attributes.map_state != IS_VIEWABLE:
                print(now_ms(), flush=True)
                break
            if time.monotonic() > deadline:
                sys.exit("xkeys: the window was still shown after %.0f s" % bound)
            select.select([], [], [], 0.001)
    if until_new:
        while True:
            shown = digest_of(dpy, until_new[1])
            if shown is not None and shown != shown_before and shown != kept:
                print(now_ms(), flush=True)
                break
            if time.monotonic() > deadline:
                sys.exit("xkeys: the rectangle showed nothing new within %.0f s" % bound)
            select.select([], [], [], 0.002)
    x11.XSync(dpy, 0)


main()
