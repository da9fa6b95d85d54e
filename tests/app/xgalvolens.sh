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

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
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

kx_start untitled "$bin"
kx_settled

# Laser Tools is the fourth menu; Calibrate Galvo Lens its last entry. The
# program takes the keys in their order, the menus they open with them.
kx_focus "$w"
xdotool key alt+e
kx_wait_popup "Alt+E opened no Edit menu"
xdotool key Right Right Right
kx_wait_next_popup "$menu" "Right did not move to the next menu"
xdotool key Up Right
kx_wait_popup "Up, Right opened no sub-menu" 2
import -window root "$shots/xgalvolens-menu.png"
xdotool key Return
d=$(kx_find_window 'Galvo Lens Calibration' 200) ||
  fail "the wizard did not open"
kx_settled "$d"
for page in 0 1 2 3; do
  import -window root "$shots/xgalvolens-$page.png"
  [ "$page" = 3 ] && break
  before=$(kx_picture "$d")
  kx_focus "$d"
  xdotool key Return
  kx_wait_change "$before" "Return did not turn the wizard's page $page" "$d"
done
kx_focus "$d"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Galvo Lens Calibration' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name 'Galvo Lens Calibration' >/dev/null 2>&1 && fail "Escape did not close the wizard"
kx_stop
grep -q '"Galvo_1_Scale": 0.97' "$KX_SETTINGSFOLDER/prefs.ini" || fail "Cancel changed the device"
echo "xgalvolens: ok"
