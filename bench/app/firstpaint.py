#!/usr/bin/env python3
# Waits, on the X display of $DISPLAY, until a top-level window whose name
# holds the given text is mapped and its program has painted it, then ends.
# Used by startup_time.sh to time a start the same way for every program.
#
# Mapping alone says little: a Qt program maps its window in show() and
# paints it later, from its event loop, when it handles the Expose event the
# map produced. So, once the window is mapped, it is pinged twice with
# _NET_WM_PING (which Qt answers from its event loop). The Expose event was
# queued before the first ping; by the answer to the second one the event
# loop has gone round at least once after handling it, and the window system
# events of that round (the expose, and with it the first paint and its
# flush) have been delivered.
#
# Prints "ready" once it listens; the caller starts the program after that.
# Usage: firstpaint.py <text in the window name> [bound in seconds, default 30]
import ctypes
import ctypes.util
import select
import sys
import time

x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]

MAP_NOTIFY = 19
CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("map", MapEvent), ("pad", ctypes.c_long * 24)]


def main():
    text = sys.argv[1].encode()
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30.0)
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("firstpaint: cannot open the display")
    root = x11.XDefaultRootWindow(dpy)
    wm_protocols = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    net_wm_ping = x11.XInternAtom(dpy, b"_NET_WM_PING", 0)
    # Map events of top-level windows, and the ping answers Qt sends to the
    # root window with the structure-notify mask.
    x11.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY_MASK | STRUCTURE_NOTIFY_MASK)
    x11.XFlush(dpy)
    print("ready", flush=True)
    fd = x11.XConnectionNumber(dpy)
    event = Event()

    def next_event():
        while not x11.XPending(dpy):
            left = deadline - time.monotonic()
            if left <= 0:
                sys.exit("firstpaint: no painted window named like '%s' in time" % sys.argv[1])
            select.select([fd], [], [], left)
        x11.XNextEvent(dpy, ctypes.byref(event))
        return event

    window = 0
    while not window:
        e = next_event()
        if e.type != MAP_NOTIFY:
            continue
        name = ctypes.c_char_p()
        if x11.XFetchName(dpy, e.map.window, ctypes.byref(name)) and name.value and text in name.value:
            window = e.map.window

    for serial in (1, 2):
        ping = Event()
        ping.client.type = CLIENT_MESSAGE
        ping.client.window = window
        ping.client.message_type = wm_protocols
        ping.client.format = 32
        ping.client.l[0] = net_wm_ping
        ping.client.l[1] = serial  # the time stamp field; Qt sends it back
        ping.client.l[2] = window
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ping))
        x11.XFlush(dpy)
        while True:
            e = next_event()
            if (e.type == CLIENT_MESSAGE and e.client.message_type == wm_protocols
                    and e.client.l[0] == net_wm_ping and e.client.l[1] == serial and e.client.l[2] == window):
                break


main()
