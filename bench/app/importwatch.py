#!/usr/bin/env python3
# One import through the command port of a running program, watched the way
# a user watches it: sends "IMPORT:<file>" from the port above the command
# port (where the program answers), notes when the answer comes, and reads
# the screen (the middle of the program's window, where the canvas shows the
# bed) over and over until the picture there has settled. Prints one line:
#   answer=<ms> drawn=<ms> settled=<ms> peak=<MB> held=<MB> cpu=<ms> reply=<text>
# answer   IMPORT: sent to the program's answer;
# drawn    IMPORT: sent to the first screen picture that shows the drawing:
#          the first, from the answer on, whose difference from the picture
#          before the import reaches 90 % of the settled picture's (a
#          progress box over the canvas before the answer is not the
#          drawing);
# settled  the first picture from which on the difference stayed within 3 %
#          of the settled one's (a dashed selection outline still moves, so
#          "settled" is about the amount drawn, not identical pictures);
# peak     the program's resident size at its highest from the send to the
#          answer, less its size before the send (/proc/<pid>/clear_refs
#          resets the high-water mark first): the import's own memory;
# held     the resident size once settled, less the size before;
# cpu      the processor time the program spent (all its threads, user and
#          system) from the send to the drawn picture: what the import and
#          its first picture cost, however busy the machine was.
# Usage: importwatch.py <pid> <port> <window id> <file> [bound in seconds, default 120]
import ctypes
import ctypes.util
import os
import socket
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
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                             ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                             ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the data pointer and the
    # line length.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


def status_mb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    return -1.0


def cpu_ms(pid):
    # utime and stime of /proc/<pid>/stat, after the command's closing bracket.
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def main():
    pid, port, window, path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3], 0), sys.argv[4]
    bound = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("importwatch: cannot open the display")
    root = x11.XDefaultRootWindow(dpy)
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(dpy, window, root, 0, 0, ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
    groot, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
    gw, gh, gb, gd = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    x11.XGetGeometry(dpy, window, ctypes.byref(groot), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(gw),
                     ctypes.byref(gh), ctypes.byref(gb), ctypes.byref(gd))
    # The middle of the window: the canvas, without the tool bars, the
    # panels beside it, the title or the status bar, whose texts change
    # with the import before anything is drawn.
    x0 = rx.value + int(gw.value * 0.15)
    y0 = ry.value + int(gh.value * 0.20)
    w = int(gw.value * 0.45)
    h = int(gh.value * 0.55)

    def grab():
        image = x11.XGetImage(dpy, root, x0, y0, w, h, ALL_PLANES, Z_PIXMAP)
        if not image:
            sys.exit("importwatch: the screen could not be read")
        info = XImage.from_address(image)
        data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        x11.XDestroyImage(image)
        return int.from_bytes(data, "little")

    before = grab()
    rss_before = status_mb(pid, "VmRSS")
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", port + 1))
    s.setblocking(False)
    cpu_before = cpu_ms(pid)
    start = time.monotonic()
    s.sendto(b"IMPORT:" + os.fsencode(path), ("127.0.0.1", port))
    answer = None
    reply = ""
    peak = -1.0
    frames = []  # (ms after the send, bits that differ from before, processor ms)
    while True:
        now = time.monotonic()
        if answer is None:
            try:
                reply = s.recv(65536).decode("latin-1")
                answer = (time.monotonic() - start) * 1000.0
                peak = status_mb(pid, "VmHWM") - rss_before
            except BlockingIOError:
                pass
        if now - start > bound:
            sys.exit("importwatch: nothing settled within %g s (answer %s)" % (bound, answer))
        frames.append(((time.monotonic() - start) * 1000.0, (grab() ^ before).bit_count(), cpu_ms(pid) - cpu_before))
        if answer is not None and frames[-1][1] > 0:
            t_last = frames[-1][0]
            recent = [c for t, c, _ in frames if t >= t_last - 1500.0]
            if frames[0][0] < t_last - 1500.0 and max(recent) <= 1.03 * min(recent) + 16:
                break
        time.sleep(0.005)
    t_last = frames[-1][0]
    recent = sorted(c for t, c, _ in frames if t >= t_last - 1500.0)
    final = recent[len(recent) // 2]
    drawn, cpu = next((t, u) for t, c, u in frames if t >= answer and c >= 0.9 * final)
    settled = t_last
    for t, c, _ in reversed(frames):
        if abs(c - final) > 0.03 * final + 16:
            break
        settled = t
    held = status_mb(pid, "VmRSS") - rss_before
    print("answer=%.0f drawn=%.0f settled=%.0f peak=%.1f held=%.1f cpu=%.0f reply=%s"
          % (answer, drawn, settled, peak, held, cpu, reply), flush=True)


main()
