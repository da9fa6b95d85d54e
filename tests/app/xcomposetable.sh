#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager): the
# desktop's compose table (dead keys, the Compose key) is read before the
# first key reaches a text box. A picture is imported through the command
# port and Trace Image opened with Alt+T (a key to the canvas, no text box);
# once the dialog has the focus (its spin box), the table is read with no
# further key, and the Return that accepts the dialog does not read it
# again. Qt's own compose log (qt.xkb.compose) tells each reading. The
# dialog's first trace has the cores to itself: the table is read after its
# outlines are drawn in the preview. The picture is one whose trace takes
# far longer than the dialog takes to appear: 29 concentric rings, 2,400
# pixels a side, written here as a one-bit PNG (58 outlines).
# Usage: xcomposetable.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"

fail() { echo "xcomposetable: $*" >&2; [ -n "${err:-}" ] && cat "$err" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
printf '{ "AutoCheckForUpdates": false }\n' > "$KX_SETTINGSFOLDER/prefs.ini"
err="$HOME/stderr.txt"
picture="$HOME/rings.png"
python3 - "$picture" <<'PY'
import math, struct, sys, zlib
side, step, width = 2400, 40, 20
c = side / 2
rows = bytearray()
for y in range(side):
    dy = y + 0.5 - c
    row = 0
    for r0 in range(step, int(c) - width, step):
        r1 = r0 + width
        if dy * dy >= r1 * r1:
            continue
        outer = math.sqrt(r1 * r1 - dy * dy)
        inner = math.sqrt(r0 * r0 - dy * dy) if dy * dy < r0 * r0 else 0.0
        for a, b in ((c - outer, c - inner), (c + inner, c + outer)):
            x0, x1 = max(0, round(a)), min(side, round(b))
            if x1 > x0:
                row |= ((1 << (x1 - x0)) - 1) << (side - x1)
    # A one-bit grey row, no filter: ink is 0 (black).
    rows += b"\0" + (~row & ((1 << side) - 1)).to_bytes(side // 8, "big")
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))
PY

kx_own_command_port
port=$KX_COMMAND_PORT
QT_LOGGING_RULES="qt.xkb.compose.debug=true" "$bin" -d 2>"$err" &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
kx_wait_port_owner "$port" "$pid" || fail "the started program does not hold port $port"
grep -q "using xkb compose input context" "$err" || fail "the program has no compose input context"

# One datagram, the reply (on the port above the command port) printed.
ask() {
  timeout "$(kx_bound 60)" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[2]) + 1))
s.settimeout(float(sys.argv[1]))
s.sendto(sys.argv[3].encode(), ("127.0.0.1", int(sys.argv[2])))
try:
    sys.stdout.write(s.recv(65536).decode("latin-1"))
except socket.timeout:
    pass
' "$(kx_bound 20)" "$port" "$1"
}
reply=$(ask "IMPORT:$picture") || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "IMPORT answered '$reply'"

readings() { grep -c "qt.xkb.compose: detected locale" "$err" || true; }
before=$(readings)
kx_focus "$w"
xdotool key alt+t
d=$(kx_find_window "^Trace Image") || fail "Alt+T opened no Trace Image dialog"
kx_focus "$d"
# No key has reached the dialog's text box yet.
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ "$(readings)" -gt 0 ] && break
  sleep 0.05
done
[ "$(readings)" = 1 ] || fail "the compose table was read $(readings) times before the first key into a text box (before the dialog: $before)"

# The reading waited for the trace's outlines to be drawn in the preview
# (the log of the program's window thread keeps the order).
line_of() { { grep -n -m1 "$1" "$err" || true; } | cut -d: -f1; }
drawn=$(line_of "Trace drawn:")
[ -n "$drawn" ] || fail "the preview did not report the first trace's outlines drawn"
[ "$(line_of "qt.xkb.compose: detected locale")" -gt "$drawn" ] ||
  fail "the compose table was read before the first trace's outlines were drawn"

xdotool key Return
kx_wait_gone "^Trace Image" "the Trace Image dialog"
kx_wait_log "Compose table read" "the compose table's reading"
[ "$(readings)" = 1 ] || fail "the compose table was read again: $(readings) readings"
echo "xcomposetable: the compose table was read once, after the first trace was drawn and before the first key into a text box"
