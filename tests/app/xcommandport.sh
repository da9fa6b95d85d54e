#!/usr/bin/env bash
# Runs the real program on a virtual X server and drives it through its UDP
# command port as another program of the same user would, with socat: the
# port listens on loopback only, PING answers OK, IMPORT: with an absolute
# path imports an SVG file (the window's name shows the change), 65,000
# random bytes get "?" and the window stays, FORCECLOSE ends the program with
# exit code 0. Leaves xcommandport.png (the screen after the import) in the
# current folder. Usage: xcommandport.sh <kestrelux binary> <svg file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
out="${KX_XCOMMANDPORT_DIR:-$PWD}"
shot="$out/xcommandport.png"

fail() { echo "xcommandport: $*" >&2; import -window root "$out/xcommandport-failed.png" 2>/dev/null || true; exit 1; }
command -v socat >/dev/null || fail "socat is missing (scripts/setup installs it)"
command -v ss >/dev/null || fail "ss is missing"

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
# Preferences exist: no first-start quick help over the window.
mkdir -p "$HOME/.config/Kestrelux"
printf '{ "AutoCheckForUpdates": false }\n' > "$HOME/.config/Kestrelux/prefs.ini"
pid=
noise=$(mktemp)
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$noise"' EXIT

# A port of the check's own: a user's copy on the default port is never
# reached.
kx_own_command_port
port=$KX_COMMAND_PORT
"$bin" -d &
pid=$!

w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"

# The port is bound while the window is built, by the copy this check
# started and no other: nothing is sent before that is known.
kx_wait_port_owner "$port" "$pid" || fail "the started program does not hold port $port"
listening=$(ss -Huln "sport = :$port" || true)
echo "$listening" | grep -q "127\.0\.0\.1:$port" || fail "the port is not on 127.0.0.1:$port: '$listening'"
if echo "$listening" | grep -q "0\.0\.0\.0:$port\|\*:$port\|\[::\]:$port"; then
  fail "the port listens beyond loopback: '$listening'"
fi

# One datagram from stdin, the reply on stdout (the program answers on the
# port above its command port), as the command line would send it: socat waits up to 2 s of silence, the status tick answers within
# 250 ms.
socat_ask() {
  timeout "$(kx_bound 30)" socat -b 65536 -T2 - UDP4-SENDTO:127.0.0.1:$port,sourceport=$((port + 1))
}
# The same from a socket that stays open until the reply comes (or a
# generous bound passes), so that a tick delayed by a busy machine still
# finds the sender and answers it.
ask() {
  timeout "$(kx_bound 60)" python3 -c '
import socket, sys
data = sys.stdin.buffer.read()
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[2]) + 1))
s.settimeout(float(sys.argv[1]))
s.sendto(data, ("127.0.0.1", int(sys.argv[2])))
try:
    sys.stdout.write(s.recv(65536).decode("latin-1"))
except socket.timeout:
    pass
' "$(kx_bound 20)" "$port"
}

# The first ticks may come late while a busy machine finishes building the
# window: a PING unanswered within socat's 2 s is asked again.
reply=""
for _ in $(seq 1 "$(kx_polls 10)"); do
  reply=$(printf PING | socat_ask) || fail "the datagram could not be sent"
  [ "$reply" = "OK" ] && break
done
[ "$reply" = "OK" ] || fail "PING answered '$reply'"

reply=$(printf 'IMPORT:%s' "$fixture" | ask) || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "IMPORT answered '$reply'"
name=""
for _ in $(seq 1 "$(kx_polls 100)"); do
  name=$(xdotool getwindowname "$w")
  case "$name" in *" *"*) break ;; esac
  sleep 0.05
done
case "$name" in *" *"*) ;; *) fail "the window name '$name' does not show the import" ;; esac
# The drawing keeps its file's coordinates, below the bed's lower edge:
# zoom out around the bed's lower left corner for the picture.
geo=$(xdotool getwindowgeometry --shell "$w")
eval "$geo"
xdotool mousemove $((X + 280)) $((Y + 780))
xdotool click --repeat 4 --delay 50 5
kx_pause 1
import -window root "$shot"

head -c 65000 /dev/urandom > "$noise"
reply=$(ask < "$noise") || fail "the datagram could not be sent"
[ "$reply" = "?" ] || fail "65,000 random bytes answered '$reply'"
kill -0 "$pid" 2>/dev/null || fail "the program ended after the random bytes"
reply=$(printf PING | ask) || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "PING after the random bytes answered '$reply'"

log="$HOME/Documents/KestreluxLog.txt"
grep -q 'DGRec:PING' "$log" || fail "the log does not show the datagrams"

reply=$(printf FORCECLOSE | ask) || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "FORCECLOSE answered '$reply'"
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 0 ] || fail "the program ended with exit code $code"
echo "xcommandport: PING, IMPORT, noise and FORCECLOSE answered; exit code 0"
