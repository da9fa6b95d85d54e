#!/usr/bin/env bash
# The galvo device settings and the centre finder in the real program on a
# virtual X server (no window manager).
# 1. A "JCZFiber" device "Marker" with no board attached: Edit > Device
#    Settings must open "Device settings for Marker"; each of its three tabs
#    is shot (xgalvosettings-1.png .. -3.png; the input strip on the second
#    shows 16 red cells), Escape closes it without writing.
# 2. A GRBL device on a pseudo-terminal that nobody answers: Laser Tools >
#    Center Finder must open "Center Finder" (xgalvosettings-centre.png).
# Usage: xgalvosettings.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XGALVOSETTINGS_SHOTS:-$PWD}"

fail() { echo "xgalvosettings: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
pid=
pty=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$pty" ] && kill "$pty" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
mkdir -p "$KX_SETTINGSFOLDER"

start() {
  "$bin" &
  pid=$!
  w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
  [ -n "$w" ] || fail "no window appeared"
  kx_pause 2
}

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# Opens the menu bar entry `menu` (reached from Edit with Right presses) and
# walks `steps` (xdotool keys) inside it, then Return.
menu_pick() {
  local rights=$1; shift
  xdotool windowfocus --sync "$w" key alt+e
  kx_pause 0.5
  for _ in $(seq 1 "$rights"); do xdotool key Right; done
  kx_pause 0.5
  xdotool key "$@"
  kx_pause 0.5
  import -window root "$shots/xgalvosettings-menu-$rights.png"
  xdotool key Return
}

# ---- 1. galvo device settings --------------------------------------------------
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "JCZFiber", "DisplayName": "Marker", "Type": "LibUSB", "Width": 110, "Height": 110,
     "Settings": {"Laser_Type": 1, "RedLightPortBit": 2}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON
start
# Device Settings is the last entry of Edit this device shows: Up from the
# first entry wraps to it.
menu_pick 0 Up
d=$(timeout "$(kx_bound 60)" xdotool search --sync --onlyvisible --name 'Device settings for' | head -1) ||
  fail "Device Settings did not open"
title=$(xdotool getwindowname "$d")
case "$title" in "Device settings for Marker"*) ;; *) fail "title is '$title'" ;; esac
for tab in 1 2 3; do
  kx_pause 1
  import -window root "$shots/xgalvosettings-$tab.png"
  xdotool windowfocus --sync "$d" key ctrl+Tab
done
xdotool windowfocus --sync "$d" key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Device settings for' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name 'Device settings for' >/dev/null 2>&1 && fail "Escape did not close the dialog"
grep -q '"RedLightPortBit": 2' "$KX_SETTINGSFOLDER/prefs.ini" || fail "Cancel changed the device"
stop

# ---- 2. centre finder ----------------------------------------------------------
python3 -c '
import os, pty
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while os.read(master, 4096):
    pass
' > "$HOME/pty.path" &
pty=$!
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$HOME/pty.path" ] && break
  sleep 0.05
done
port=$(head -1 "$HOME/pty.path")
[ -n "$port" ] || fail "no pseudo-terminal"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "AutoCheckForUpdates": false,
  "DefaultDevice": 0,
  "DeviceList": [
    { "Name": "GRBL", "DisplayName": "GRBL", "Type": "Serial", "Width": 200, "Height": 150,
      "Settings": { "CommPort": "$port" } }
  ]
}
JSON
start
# Laser Tools is three entries right of Edit; Center Finder is the last
# entry but one (Taper Warp below it).
menu_pick 3 Up Up
c=$(timeout "$(kx_bound 60)" xdotool search --sync --onlyvisible --name '^Center Finder$' | head -1) ||
  fail "Center Finder did not open"
kx_pause 1
import -window root "$shots/xgalvosettings-centre.png"
stop
echo "xgalvosettings: ok"
