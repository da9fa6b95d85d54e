#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager): the
# desktop's compose table (dead keys, the Compose key) is read before the
# first key reaches a text box. A picture is imported through the command
# port and Trace Image opened with Alt+T (a key to the canvas, no text box);
# once the dialog has the focus (its spin box), the table is read with no
# further key, and the Return that accepts the dialog does not read it
# again. Qt's own compose log (qt.xkb.compose) tells each reading.
# Usage: xcomposetable.sh <kestrelux binary> <picture>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
picture="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"

fail() { echo "xcomposetable: $*" >&2; [ -n "${err:-}" ] && cat "$err" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
printf '{ "AutoCheckForUpdates": false }\n' > "$KX_SETTINGSFOLDER/prefs.ini"
err="$HOME/stderr.txt"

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

xdotool key Return
kx_wait_gone "^Trace Image" "the Trace Image dialog"
kx_wait_log "Compose table read" "the compose table's reading"
[ "$(readings)" = 1 ] || fail "the compose table was read again: $(readings) readings"
echo "xcomposetable: the compose table was read once, before the first key into a text box"
