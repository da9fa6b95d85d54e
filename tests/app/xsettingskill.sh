#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with one
# serial GRBL device and no port chosen ("(Choose)"): the path of a
# pseudo-terminal this check holds open is typed into the laser panel's port
# box (Return), and a project is opened through Ctrl+O. Once the window is
# named after the project the program is killed with SIGKILL: prefs.ini, read
# with Python's JSON reader, must hold the typed port as the device's
# "CommPort" and the project first among "RecentFiles", and still the keys
# it held before. The next start is left as xsettingskill.png (the port box
# showing the path) in the current folder.
# Usage: xsettingskill.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XSETTINGSKILL_SHOT:-$PWD/xsettingskill.png}"

fail() { echo "xsettingskill: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/xfiledialog.sh"
kx_x_home

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"AutoCheckForUpdates": false, "DefaultDevice": 0,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300}]}
JSON
work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/p.kstx2"

# A port to type: a pseudo-terminal held open by this check. No controller
# answers on it (the port is chosen all the same); what the program sends is
# read and dropped, so that its writes never wait on a full line.
python3 -c '
import os, pty
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while os.read(master, 4096):
    pass' > "$HOME/pty.out" &
peer=$!
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$HOME/pty.out" ] && break
  sleep 0.05
done
port=$(head -1 "$HOME/pty.out")
[ -n "$port" ] || fail "no pseudo-terminal"

kx_start ' - Bench' "$bin" -d
kx_place
# The port box sits left of the device chooser in the laser panel's last row.
xdotool mousemove --sync "${KX_XSK_PORT_X:-1590}" "${KX_XSK_PORT_Y:-844}" click 1
# The click activates the window the program just opened; the keys wait.
kx_wait_focus "$w" "the click did not activate the window"
xdotool key ctrl+a
xdotool type --delay 20 "$port"
xdotool key Return
kx_settled

kx_focus "$w"
xdotool key ctrl+o
answer_dialog 'Open Project' "$work/p.kstx2"
kx_find_window '^p - ' >/dev/null || fail "the project did not open"

kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
python3 - "$KX_SETTINGSFOLDER/prefs.ini" "$port" "$work/p.kstx2" <<'PY' || fail "prefs.ini lost what was changed"
import json, sys
prefs = json.load(open(sys.argv[1], encoding="utf-8"))
device = prefs["DeviceList"][0]
port = device.get("Settings", {}).get("CommPort")
if port != sys.argv[2]:
    sys.exit("the device's port is %r, not the typed %r" % (port, sys.argv[2]))
recent = prefs.get("RecentFiles", [])
if recent[:1] != [sys.argv[3]]:
    sys.exit("the recent projects are %r" % recent)
if prefs.get("AutoCheckForUpdates") is not False or device.get("DisplayName") != "Bench":
    sys.exit("keys the file held were lost: %r" % prefs)
PY

# The next start finds the port chosen.
kx_start ' - Bench' "$bin" -d
kx_place
kx_shot "$shot"
kx_stop
echo "xsettingskill: ok ($port)"
