#!/usr/bin/python3
"""The canvas as the user waits for it, in the real window on a virtual X
server without a window manager, every program pinned to the same cores
(taskset) and the programs given alternated within each run.

  project   the large design (2,000 closed paths of 500 vertices over
            600 x 400 mm, bench/largedesign.h) opened from the command line:
              window   the main window mapped with the project's name
              drawn    the design on the screen (its ink over the bed at 90 %
                       of what it settles at; a screen picture at that moment
                       is kept and must show it)
              menu     Alt+F pressed until the File menu is mapped, after drawn
              resize   the window resized: the design on the screen again
                       (shown: the old picture moved to the new view counts),
                       and the new picture drawn, by the time stamp of the
                       canvas's own "Canvas drawn" log line (programs
                       without it: nan)
                       and the process's processor time meanwhile
                       (resize_cpu, all threads, until the ink settled)
              scroll   the view dragged 40 pixels down with the middle
                       button in four steps: the old picture moved (the
                       slowest step to the time stamp of the canvas's
                       "Canvas view" line for its view) and the new picture
                       drawn (the last step to its "Canvas drawn" line)
              select   Ctrl+A: the dashed selection drawn (the canvas's "Canvas
                       drawn" word, then its ink), the File menu opened after
                       it, and the process's CPU over 2 s once it is drawn
  import    the 10 MB SVG drawing of the import benchmark
            (tests/support/svgimportroad.h, written by bench_svgdrawing)
            through the command port's IMPORT:, with "select imported
            shapes" on and off:
              reply    IMPORT: to its answer
              drawn    IMPORT: to the drawing on the screen (as above)
              idle     the process's CPU from 2 s to 4 s after the answer
              menu     Alt+F until the File menu is mapped, 4 s after the answer

Figures are medians over the runs; the load average is printed with them.
Usage: canvas_window.py project|import [--runs N] [--cores 0,1]
                        [--svgdrawing bench_svgdrawing] BINARY [BINARY...]
"""
import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np


def run_inside_x():
    if os.environ.get("KX_CANVAS_WINDOW_INSIDE") == "1":
        return
    os.environ["KX_CANVAS_WINDOW_INSIDE"] = "1"
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable] + sys.argv)


def now():
    return time.monotonic()


def screen():
    """The screen as an (h, w, 3) array of 8-bit RGB."""
    raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
    header_size = int.from_bytes(raw[0:4], "big")
    fields = [int.from_bytes(raw[i:i + 4], "big") for i in range(0, 100, 4)]
    width, height = fields[4], fields[5]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise RuntimeError("xwd: %d bits per pixel" % bits_per_pixel)
    step = bits_per_pixel // 8
    data = raw[header_size + ncolors * 12:]
    img = np.frombuffer(data, dtype=np.uint8, count=bytes_per_line * height).reshape(height, bytes_per_line)
    img = img[:, :width * step].reshape(height, width, step)
    byte_order = fields[7]  # 0: LSB first (B, G, R[, x])
    if byte_order == 0:
        return img[:, :, [2, 1, 0]]
    return img[:, :, [1, 2, 3]] if step == 4 else img[:, :, [0, 1, 2]]


def ink(img, box):
    """Share of the box's pixels that are the design's: coloured or dark
    (grid lines, bed and labels are light greys)."""
    x0, y0, x1, y1 = box
    part = img[y0:y1, x0:x1].astype(np.int16)
    if part.size == 0:
        return 0.0
    hi = part.max(axis=2)
    lo = part.min(axis=2)
    return float(np.mean((hi - lo > 60) | (hi < 110)))


class Program:
    def __init__(self, binary, cores, settings_json, args):
        # Programs whose canvas says when a design being drawn is on the
        # screen whole: "drawn" waits for that word too.
        self.says_drawn = says_drawn(binary)
        self.home = tempfile.mkdtemp()
        self.env = dict(os.environ)
        for key in ("XDG_CONFIG_HOME", "QT_QPA_PLATFORM"):
            self.env.pop(key, None)
        run = tempfile.mkdtemp()
        os.chmod(run, 0o700)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=run, XDG_DATA_HOME=tempfile.mkdtemp(),
                        KX_SETTINGSFOLDER=os.path.join(self.home, "settings"), KX_SPLASH_MINIMUM_MS="0",
                        KX_NO_DEVICE_PROMPT="1", DBUS_SESSION_BUS_ADDRESS="unix:path=%s/no-bus" % run)
        os.makedirs(self.env["KX_SETTINGSFOLDER"])
        with open(os.path.join(self.env["KX_SETTINGSFOLDER"], "prefs.ini"), "w") as f:
            f.write(settings_json)
        self.port = free_port_pair()
        self.env["KX_COMMAND_PORT"] = str(self.port)
        self.log = os.path.join(self.home, "Documents", "KestreluxLog.txt")
        self.started = now()
        self.proc = subprocess.Popen(["taskset", "-c", cores, binary, "-d"] + args, env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None

    def wait_window(self, name):
        for _ in range(6000):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True,
                                 text=True).stdout.split()
            if out:
                self.window = out[0]
                return now()
            time.sleep(0.01)
        raise RuntimeError("no window %r" % name)

    def windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "kestrelux"], capture_output=True,
                             text=True).stdout.split()
        return [w for w in out if w != self.window]

    def open_menu(self):
        """Seconds from Alt+F to a second window of the program mapped."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window, "key", "alt+f"], check=True)
        t0 = now()
        while now() - t0 < 60:
            if self.windows():
                t = now() - t0
                subprocess.run(["xdotool", "key", "Escape"])
                while self.windows() and now() - t0 < 120:
                    time.sleep(0.01)
                return t
            time.sleep(0.005)
        # A window frozen that long: the figure says so, the run goes on.
        subprocess.run(["xdotool", "key", "Escape"])
        return float("inf")

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        tick = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / tick

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.proc.pid))

    def cpu_share(self, seconds):
        a = self.cpu_seconds()
        time.sleep(seconds)
        return (self.cpu_seconds() - a) / seconds

    def view_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, errors="replace") as f:
            return re.findall(r"Canvas view: left (\S+) top (\S+) sx (\S+) sy (\S+) dx (\S+) dy (\S+)", f.read())

    def canvas_box(self, after=0):
        """The bed's inner part on the screen, from the canvas's own log line
        (the first one past `after` lines)."""
        lines = []
        for _ in range(6000):
            lines = self.view_lines()
            if len(lines) > after:
                break
            time.sleep(0.01)
        else:
            raise RuntimeError("the log never placed the canvas")
        left, top, sx, sy, dx, dy = (float(v) for v in lines[-1])
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window], capture_output=True,
                             text=True).stdout
        wx = int(re.search(r"X=(-?\d+)", geo).group(1))
        wy = int(re.search(r"Y=(-?\d+)", geo).group(1))
        xs = sorted([left + dx + sx * 60, left + dx + sx * 540])
        ys = sorted([top + dy + sy * 40, top + dy + sy * 360])
        return (int(wx + xs[0]), int(wy + ys[0]), int(wx + xs[1]), int(wy + ys[1]))

    def drawn_lines(self):
        """How many "Canvas drawn" lines the log holds (the canvas's own word
        that a design being drawn is on the screen whole)."""
        if not os.path.exists(self.log):
            return 0
        with open(self.log, errors="replace") as f:
            return sum(1 for line in f if "Canvas drawn:" in line)

    def wait_drawn_line(self, count, since, bound=30.0):
        while now() - since < bound:
            if self.drawn_lines() > count:
                return now() - since
            time.sleep(0.01)
        return float("nan")

    def line_stamps(self, word):
        """Time stamps (seconds of the local day) of the log's lines that
        hold the word."""
        if not os.path.exists(self.log):
            return []
        stamps = []
        with open(self.log, errors="replace") as f:
            for line in f:
                m = re.match(r"(\d\d):(\d\d):(\d\d)\.(\d\d\d)  \S: ", line)
                if m and word in line:
                    h, mi, sec, ms = (int(v) for v in m.groups())
                    stamps.append(h * 3600 + mi * 60 + sec + ms / 1000.0)
        return stamps

    def seconds_to_line(self, word, count, since_wall, bound=30.0):
        """Seconds from the wall-clock moment `since_wall` to the time stamp
        of the log's first line with the word past `count` of them: when
        the program did it, not when this script got round to looking."""
        t0 = now()
        while now() - t0 < bound:
            stamps = self.line_stamps(word)
            if len(stamps) > count:
                return (stamps[count] - day_seconds(since_wall)) % 86400.0
            time.sleep(0.01)
        return float("nan")

    def quit(self):
        try:
            self.proc.kill()
        except ProcessLookupError:
            pass
        self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


_SAYS_DRAWN = {}


def day_seconds(wall):
    """A time.time() moment as seconds of the local day, as the program's
    log stamps its lines (to the millisecond)."""
    t = time.localtime(wall)
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + (wall - int(wall))


def says_drawn(binary):
    if binary not in _SAYS_DRAWN:
        with open(binary, "rb") as f:
            data = f.read()
        _SAYS_DRAWN[binary] = "Canvas drawn:".encode("utf-16-le") in data or b"Canvas drawn:" in data
    return _SAYS_DRAWN[binary]


def free_port_pair():
    for _ in range(200):
        a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        a.bind(("127.0.0.1", 0))
        port = a.getsockname()[1]
        b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            b.bind(("127.0.0.1", port + 1))
        except OSError:
            a.close()
            continue
        a.close()
        b.close()
        return port
    raise RuntimeError("no free port pair")


def ask(port, text, timeout=60.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", port + 1))
    s.settimeout(timeout)
    s.sendto(text.encode(), ("127.0.0.1", port))
    try:
        return s.recv(65536).decode("latin-1")
    except socket.timeout:
        return ""
    finally:
        s.close()


def wait_drawn(prog, box, since, keep_png=None, settle=1.5, bound=120.0, drawn_lines=None):
    """Seconds from `since` until the box's ink reaches 90 % of the value it
    settles at (unchanged within 1 % for `settle` seconds); the screen at
    that moment is kept as a PNG when asked. A picture still being drawn can
    leave the ink unchanged for longer than `settle`: for a program whose
    canvas says when it is drawn (a "Canvas drawn" line past `drawn_lines`),
    the ink is only sampled from that word on."""
    if drawn_lines is not None and prog.says_drawn:
        prog.wait_drawn_line(drawn_lines, since, bound)
    samples = []
    stable_since = None
    while now() - since < bound:
        t = now()
        img = screen()
        share = ink(img, box)
        samples.append((t, share, img))
        if len(samples) > 1 and abs(share - samples[-2][1]) <= 0.01 and share > 0.01:
            stable_since = stable_since or samples[-2][0]
            if t - stable_since >= settle:
                break
        else:
            stable_since = None
        if len(samples) > 400:
            samples = samples[:1] + samples[-300:]
        time.sleep(0.03)
    final = samples[-1][1]
    for t, share, img in samples:
        if share >= 0.9 * final:
            if keep_png:
                subprocess.run(["convert", "-size", "%dx%d" % (img.shape[1], img.shape[0]), "-depth", "8",
                                "rgb:-", keep_png], input=np.ascontiguousarray(img).tobytes())
            return t - since, final
    return float("nan"), final


def large_project(path):
    s = 12345

    def nxt():
        nonlocal s
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        return (s >> 8) / float(1 << 24)

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<KestreluxProject AppVersion="1.0.00" DeviceName="" FormatVersion="1" MaterialHeight="0" '
           'MirrorX="False" MirrorY="False">', '    <VariableText/>']
    for _ in range(2000):
        verts = []
        for _ in range(500):
            x = nxt() * 600.0
            y = nxt() * 400.0
            verts.append("V%.4f %.4fc0x1c1x1" % (x, y))
        out += ['    <Shape Type="Path" PrimID="0">', '        <XForm>1 0 0 1 0 0</XForm>',
                '        <VertList>' + "".join(verts) + '</VertList>', '        <PrimList>LineClosed</PrimList>',
                '    </Shape>']
    out += ['    <Notes ShowOnLoad="0" Notes=""/>', '</KestreluxProject>']
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def settings(select_imported=True):
    return json.dumps({"DefaultDevice": 0, "AutoCheckForUpdates": False, "SelectImportedShapes": select_imported,
                       "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 600,
                                       "Height": 400}]})


def run_project(binary, cores, project, shots, tag):
    prog = Program(binary, cores, settings(), [project])
    try:
        r = {}
        r["window"] = prog.wait_window("large") - prog.started
        t_window = now()
        box = prog.canvas_box()
        r["drawn"], r["ink"] = wait_drawn(prog, box, t_window, os.path.join(shots, tag + "-drawn.png"),
                                          drawn_lines=0)
        r["menu"] = prog.open_menu()
        views = len(prog.view_lines())
        drawn_lines = prog.drawn_lines()
        cpu0 = prog.cpu_seconds()
        subprocess.run(["xdotool", "windowsize", prog.window, "1400", "900"], check=True)
        t0 = now()
        w0 = time.time()
        box = prog.canvas_box(views)
        r["resize_shown"], _ = wait_drawn(prog, box, t0, os.path.join(shots, tag + "-resized.png"))
        # Ink settles only after a second and a half: the new picture is
        # timed by the program's own stamp of its word.
        if prog.says_drawn:
            r["resize_new"] = prog.seconds_to_line("Canvas drawn:", drawn_lines, w0)
        else:
            r["resize_new"] = float("nan")
        # The process's processor time (all threads) from the resize until
        # the new picture is drawn and the ink has settled.
        r["resize_cpu"] = prog.cpu_seconds() - cpu0
        drawn_lines = prog.drawn_lines()
        # The view dragged by 40 pixels from the middle of the bed, in four
        # steps, each once the last one's frame is painted (the canvas logs
        # every new view as it paints it): shown is the slowest step, new
        # from the last step to the word of the picture of its view.
        views = len(prog.view_lines())
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "mousedown", "2"], check=True)
        steps = []
        for k in range(1, 5):
            view_stamps = len(prog.line_stamps("Canvas view:"))
            w0 = time.time()
            subprocess.run(["xdotool", "mousemove", str(cx), str(cy + 10 * k)], check=True)
            steps.append(prog.seconds_to_line("Canvas view:", view_stamps, w0))
        subprocess.run(["xdotool", "mouseup", "2"], check=True)
        r["scroll_shown"] = max(steps)
        if prog.says_drawn:
            shown_at = prog.line_stamps("Canvas view:")[view_stamps]
            t1 = now()
            later = []
            while not later and now() - t1 < 60:
                later = [t for t in prog.line_stamps("Canvas drawn:") if t >= shown_at]
                time.sleep(0.01)
            r["scroll_new"] = (later[0] - day_seconds(w0)) % 86400.0 if later else float("nan")
        else:
            r["scroll_new"] = float("nan")
        box = prog.canvas_box(views)
        wait_drawn(prog, box, now(), os.path.join(shots, tag + "-scrolled.png"))
        drawn_lines = prog.drawn_lines()
        subprocess.run(["xdotool", "windowfocus", "--sync", prog.window, "key", "ctrl+a"], check=True)
        t0 = now()
        # The bed shows the unselected design until the selection's frame is
        # painted, and may show none while the dashed outlines are drawn:
        # ink counts from the canvas's word that they are on the screen.
        r["select_drawn"], _ = wait_drawn(prog, box, t0, os.path.join(shots, tag + "-selected.png"),
                                          drawn_lines=drawn_lines)
        r["select_menu"] = prog.open_menu()
        r["select_cpu"] = prog.cpu_share(2.0)
        r["threads"] = prog.threads()
        return r
    finally:
        prog.quit()


def run_import(binary, cores, svg, select, shots, tag):
    prog = Program(binary, cores, settings(select), [])
    try:
        r = {}
        prog.wait_window("untitled")
        for _ in range(100):
            if ask(prog.port, "PING", 2.0) == "OK":
                break
        else:
            raise RuntimeError("PING never answered")
        box = prog.canvas_box()
        drawn_lines = prog.drawn_lines()
        t0 = now()
        reply = ask(prog.port, "IMPORT:" + svg, 120.0)
        r["reply"] = now() - t0
        if reply != "OK":
            raise RuntimeError("IMPORT answered %r" % reply)
        r["drawn"], r["ink"] = wait_drawn(prog, box, t0, os.path.join(shots, tag + "-drawn.png"),
                                          drawn_lines=drawn_lines)
        wait = t0 + r["reply"] + 2.0 - now()
        if wait > 0:
            time.sleep(wait)
        r["idle_cpu"] = prog.cpu_share(2.0)
        r["menu"] = prog.open_menu()
        r["threads"] = prog.threads()
        return r
    finally:
        prog.quit()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["project", "import"])
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cores", default="0,1")
    ap.add_argument("--svgdrawing", default=None)
    ap.add_argument("--shots", default=os.getcwd(), help="folder for the screen pictures at 'drawn'")
    a = ap.parse_args()
    run_inside_x()
    for tool in ("xdotool", "xwd", "taskset", "convert"):
        if not shutil.which(tool):
            sys.exit("canvas_window: %s is missing (scripts/setup installs it)" % tool)
    work = tempfile.mkdtemp()
    try:
        results = {}
        if a.what == "project":
            project = os.path.join(work, "large.kstx2")
            large_project(project)
            cases = [(b, None) for b in a.binaries]
        else:
            svg = os.path.join(work, "drawing.svg")
            tool = a.svgdrawing or os.path.join(os.path.dirname(os.path.abspath(a.binaries[0])),
                                                "../../bench/app/bench_svgdrawing")
            subprocess.run([tool, "mixed", svg], check=True, stdout=subprocess.DEVNULL)
            cases = [(b, sel) for sel in (True, False) for b in a.binaries]
        for run in range(a.runs):
            for n, (binary, sel) in enumerate(cases):
                tag = "%s-%d-%d" % (a.what, n, run)
                if a.what == "project":
                    r = run_project(binary, a.cores, project, a.shots, tag)
                else:
                    r = run_import(binary, a.cores, svg, sel, a.shots, tag)
                load = os.getloadavg()[0]
                r["load"] = load
                key = (binary, sel)
                results.setdefault(key, []).append(r)
                print("run %d %s%s: %s" % (run + 1, binary, "" if sel is None else
                                           (" selected" if sel else " not selected"),
                                           ", ".join("%s %.3f" % kv for kv in r.items())), flush=True)
        print("medians of %d runs on cores %s:" % (a.runs, a.cores))
        for (binary, sel), rs in results.items():
            keys = rs[0].keys()
            print("  %s%s: %s" % (binary, "" if sel is None else (" selected" if sel else " not selected"),
                                  ", ".join("%s %.3f" % (k, statistics.median(r[k] for r in rs)) for k in keys)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
