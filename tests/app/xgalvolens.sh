#!/usr/bin/env bash
# The galvo lens calibration in the real program on a virtual X server (no
# window manager), with a "JCZFiber" device "Marker" of a 300 mm field and no
# board attached: Laser Tools > Calibrate Galvo Lens > 9 Point Correction
# (Easy) must open "Galvo Lens Calibration"; Next steps through the output
# settings and the orientation page to the horizontal measurements. Each
# page is shot (xgalvolens-0.png .. -3.png); Escape cancels and the device's
# correction values stay as they were.
# Usage: xgalvolens.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XGALVOLENS_SHOTS:-$PWD}"

fail() { echo "xgalvolens: $*" >&2; exit 1; }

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
     "Settings": {"Laser_Type": 1, "Galvo_1_Scale": 0.97}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON

"$bin" &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 2

# Laser Tools is the fourth menu; Calibrate Galvo Lens its last entry.
xdotool windowfocus --sync "$w" key alt+e
kx_pause 0.5
xdotool key Right Right Right
kx_pause 0.5
xdotool key Up Right
kx_pause 0.5
import -window root "$shots/xgalvolens-menu.png"
xdotool key Return
d=$(timeout "$(kx_bound 60)" xdotool search --sync --onlyvisible --name 'Galvo Lens Calibration' | head -1) ||
  fail "the wizard did not open"
for page in 0 1 2 3; do
  kx_pause 1
  import -window root "$shots/xgalvolens-$page.png"
  [ "$page" = 3 ] || xdotool windowfocus --sync "$d" key Return
done
xdotool windowfocus --sync "$d" key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Galvo Lens Calibration' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name 'Galvo Lens Calibration' >/dev/null 2>&1 && fail "Escape did not close the wizard"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
grep -q '"Galvo_1_Scale": 0.97' "$KX_SETTINGSFOLDER/prefs.ini" || fail "Cancel changed the device"
echo "xgalvolens: ok"
