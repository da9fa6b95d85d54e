#!/usr/bin/env bash
# "Find My Laser" in the real program on a virtual X server (no window
# manager), against a scripted GRBL on a pseudo-terminal (grblpeertool)
# that the port scan is handed through KX_EXTRA_SERIAL_PORTS.
#  1. A fresh settings folder opens the device list; Tab, Tab, space
#     presses "Find My Laser"; Return goes Next and the scan runs.
#  2. The "Device Discovery Wizard" (792 x 396) lists the GRBL row with the
#     pseudo-terminal and 115200 baud (discovery.png).
#  3. The "Bridge Discovery Wizard" (792 x 396) finds a silent loopback host
#     and lists it as "No Laser Connected" (bridge.png).
# Screenshots are left in $KX_XDISCOVERY_SHOTS (default: the current folder).
# Usage: xdiscovery.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1600x1000x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XDISCOVERY_SHOTS:-$PWD}"

fail() {
  echo "xdiscovery: $*" >&2
  kx_stacks "${pid:-}"
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  import -window root "$shots/discovery-failed.png" 2>/dev/null || true
  exit 1
}

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
bridge=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; [ -n "$bridge" ] && kill "$bridge" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"

# The peer's own settings go to a folder the program never reads.
mkfifo "$HOME/peer.cmd"
"$peertool" "$HOME/peersettings" 240 < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
pty=$(head -1 "$HOME/peer.out")
[ -e "$pty" ] || fail "the peer named no pseudo-terminal ($pty)"
for s in "22 1" "30 1000" "32 1" "110 6000" "111 6000" "130 300.7" "131 200"; do
  echo "setting $s" >&3
done
export KX_EXTRA_SERIAL_PORTS="$pty"
# A host on loopback that accepts the relay connection and says nothing.
python3 -c 'import socket,sys,time
s=socket.socket(); s.bind(("127.0.0.1",0)); s.listen(4)
print(s.getsockname()[1], flush=True)
c=[]
s.settimeout(1)
end=time.time()+240
while time.time()<end:
    try: c.append(s.accept()[0])
    except OSError: pass' > "$HOME/bridge.port" &
bridge=$!
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$HOME/bridge.port" ] && break
  sleep 0.05
done
export KX_BRIDGE_SWEEP_TARGETS="127.0.0.1:$(head -1 "$HOME/bridge.port")"

find_window() { kx_find_window "$1" 200; }

"$bin" -d &
pid=$!
d=$(find_window '^Devices$') || fail "no device list appeared"
[ -n "$d" ] || fail "no device list appeared"
kx_settled_shot "$d" "$shots/discovery-devices.png"
# The empty list gives OK the focus; two Tabs reach "Find My Laser".
kx_focus "$d"
xdotool key Tab Tab space
w=$(kx_find_window '^Device Discovery Wizard$' 200) ||
  fail "no 'Device Discovery Wizard'"
[ -n "$w" ] || fail "no 'Device Discovery Wizard'"
kx_focus "$w"
xdotool key Return
# The scan's progress dialog shows while the ports are probed (seconds: a
# port opens a second late and the peer is paced like a line) and closes
# when the scan has ended.
s=$(kx_find_window '^Scanning$' 200) || fail "the scan showed no progress"
kx_wait_unmapped "$s" 2400 || fail "the scan did not end"
kx_settled_shot "$w" "$shots/discovery.png"
size=$(xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 792x396 ] || fail "the wizard is $size, not 792x396"

# 3. Cancel, then "Kestrelux Bridge" (two Tabs on from "Find My Laser"),
#    Next, Next: the sweep tries only the loopback host named by
#    KX_BRIDGE_SWEEP_TARGETS, which accepts and says nothing: a bare bridge.
kx_focus "$w"
xdotool key Escape
kx_wait_unmapped "$w" || fail "Escape did not close the discovery wizard"
kx_focus "$d"
xdotool key Tab Tab space
b=$(kx_find_window '^Bridge Discovery Wizard$' 200) ||
  fail "no 'Bridge Discovery Wizard'"
# Two pages on: the keys queue and are taken one page at a time.
kx_focus "$b"
xdotool key Return Return
# The controller check of a silent host gives up after a few seconds; the
# wizard logs the end of the scan.
kx_log_has "$log" 'All found' 600 || fail "the bridge scan did not end"
grep -q 'Found bridge: 127.0.0.1' "$log" || fail "the silent loopback host was not listed as a bridge"
kx_settled_shot "$b" "$shots/bridge.png"
size=$(xwininfo -id "$b" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 792x396 ] || fail "the bridge wizard is $size, not 792x396"
echo "xdiscovery: wizards $size; shots in $shots"
