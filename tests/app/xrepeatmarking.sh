#!/usr/bin/env bash
# Repeat marking in the real program on a virtual X server (no window
# manager), with a "JCZFiber" device "Marker" and no board attached: Repeat
# Marking (given a hotkey) must open "Repeat Marking" with its run settings
# from the device (6 runs of 60 degrees) and motor 2's linear axis
# (millimetres); its Setup button opens "External Axis Setup" on motor 2.
# Shots: xrepeatmarking-0.png (the window), -1.png (the set-up); Escape
# closes each.
# Usage: xrepeatmarking.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XREPEATMARKING_SHOTS:-$PWD}"

fail() { echo "xrepeatmarking: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
mkdir -p "$KX_SETTINGSFOLDER"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "JCZFiber", "DisplayName": "Marker", "Type": "LibUSB", "Width": 300, "Height": 300,
     "Settings": {"Laser_Type": 1, "RepeatMark_Count": 6, "RepeatMark_Increment": 60, "RepeatMark_Motor": 1,
                  "external1_IsRotary": false, "external1_Steps": 6400}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{ "actionRepeat_Marking": "Ctrl+Alt+Shift+R" }
JSON

"$bin" &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 2

kx_focus "$w"
xdotool key ctrl+alt+shift+r
d=$(kx_find_window '^Repeat Marking$' 200) ||
  fail "Repeat Marking did not open"
kx_pause 1
import -window root "$shots/xrepeatmarking-0.png"
# Count has the focus; five tabs (Calculate is disabled for a linear axis)
# reach Setup, which opens the axis set-up on motor 2.
kx_focus "$d"
xdotool key Tab Tab Tab Tab Tab space
a=$(kx_find_window '^External Axis Setup$' 200) ||
  fail "External Axis Setup did not open"
kx_pause 1
import -window root "$shots/xrepeatmarking-1.png"
kx_focus "$a"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^External Axis Setup$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^External Axis Setup$' >/dev/null 2>&1 && fail "Escape did not close the set-up"
kx_focus "$d"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Repeat Marking$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Repeat Marking$' >/dev/null 2>&1 && fail "Escape did not close the window"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
echo "xrepeatmarking: ok"
