#!/usr/bin/env bash
# Runs the real program on a virtual X server and drives it through its UDP
# command port as another program of the same user would, with socat: the
# port listens on loopback only, PING answers OK, IMPORT: with an absolute
# path imports an SVG file (the window's name shows the change), 65,000
# random bytes get "?" and the window stays, FORCECLOSE ends the program with
# exit code 0. Scripts that send and end at once (bash's /dev/udp, Python
# without waiting) are carried out with the user's command key and dropped
# with a word in the log with a wrong one; as root, a waiting sender of
# another user (nobody) cannot close the window. Leaves xcommandport.png (the
# screen after the import) in the current folder.
# Usage: xcommandport.sh <kestrelux binary> <svg file> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
project="$(cd "$(dirname "$4")" && pwd)/$(basename "$4")"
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

w=$(kx_find_window untitled) || fail "no window appeared"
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

log="$HOME/Documents/KestreluxLog.txt"
# wait_name TEXT: waits until the window's name holds TEXT.
name=""
wait_name() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    name=$(xdotool getwindowname "$w")
    case "$name" in *"$1"*) return 0 ;; esac
    sleep 0.05
  done
  return 1
}

# A script that sends and ends at once may be gone before the window asks
# the kernel whose the datagram is: it starts with the user's command key,
# made at the first start where only this user reads it.
keyfile="$HOME/.config/Kestrelux/commandkey"
[ -f "$keyfile" ] || fail "no command key in $keyfile"
mode=$(stat -c %a "$keyfile")
[ "$mode" = 600 ] || fail "others may read the command key (mode $mode)"
key=$(cat "$keyfile")
[ "${#key}" = 64 ] || fail "the command key is ${#key} characters long"

# A wrong key from bash's /dev/udp: dropped, said in the log, nothing done.
printf 'KEY:%s IMPORT:%s' "${key%?}x" "$fixture" > "/dev/udp/127.0.0.1/$port" || fail "bash could not send"
kx_log_has "$log" "dropped: it carried a wrong command key" || fail "a wrong key is not reported in the log"
reply=$(printf PING | ask) || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "PING after a wrong key answered '$reply'"
case "$(xdotool getwindowname "$w")" in *" *"*) fail "a datagram with a wrong key imported" ;; esac

# The right key from bash's /dev/udp, the shell gone at once: imported.
printf 'KEY:%s IMPORT:%s' "$key" "$fixture" > "/dev/udp/127.0.0.1/$port" || fail "bash could not send"
wait_name " *" || fail "the window name '$name' does not show the import bash sent"

# Without a key, bash's datagram is carried out when the kernel still names
# its sender as it arrives, and dropped with a word in the log when not;
# never lost without a trace.
printf STATUS > "/dev/udp/127.0.0.1/$port" || fail "bash could not send"
kx_log_has "$log" 'DGRec:STATUS\|dropped: its sender could not be shown' \
  || fail "a datagram without a key from a sender that is gone left no trace"

reply=$(printf 'IMPORT:%s' "$fixture" | ask) || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "IMPORT answered '$reply'"
wait_name " *" || fail "the window name '$name' does not show the import"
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

grep -q 'DGRec:PING' "$log" || fail "the log does not show the datagrams"

# Python that sends with the key and ends without waiting for the reply:
# the project opens (the window's name is the project's).
timeout "$(kx_bound 30)" python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(("KEY:" + sys.argv[1] + "\nFORCELOAD:" + sys.argv[2]).encode(), ("127.0.0.1", int(sys.argv[3])))
' "$key" "$project" "$port" || fail "python could not send"
base=$(basename "$project"); base=${base%.*}
wait_name "$base" || fail "the window name '$name' does not show the project Python sent"

# Another user's program, waiting for the reply: its FORCECLOSE is dropped,
# the window stays. Only root can be another user, with the system's own
# Python (one under root's home is not for others to run).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && [ -x /usr/bin/python3 ]; then
  # It says which port it sends from, and waits.
  other_port="$HOME/other-port"
  timeout "$(kx_bound 60)" setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
s.sendto(b"FORCECLOSE", ("127.0.0.1", int(sys.argv[1])))
time.sleep(3600)
' "$port" > "$other_port" &
  other=$!
  kx_log_has "$other_port" '^[0-9]' || { kill "$other"; fail "the other user's sender did not start"; }
  kx_log_has "$log" "port $(head -1 "$other_port") dropped: its sender could not be shown" \
    || { kill "$other"; fail "another user's datagram is not reported"; }
  kill "$other" 2>/dev/null || true
  wait "$other" 2>/dev/null || true
  reply=$(printf PING | ask) || fail "the datagram could not be sent"
  [ "$reply" = "OK" ] || fail "PING after another user's FORCECLOSE answered '$reply'"
  kill -0 "$pid" 2>/dev/null || fail "another user's FORCECLOSE closed the program"
else
  echo "xcommandport: not root, another user's sender not tried"
fi
! grep -qF -- "$key" "$log" || fail "the command key is in the log"

reply=$(printf FORCECLOSE | ask) || fail "the datagram could not be sent"
[ "$reply" = "OK" ] || fail "FORCECLOSE answered '$reply'"
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 0 ] || fail "the program ended with exit code $code"
echo "xcommandport: PING, IMPORT, noise and FORCECLOSE answered, keyed scripts that end at once carried out; exit code 0"
