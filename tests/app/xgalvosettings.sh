#!/usr/bin/env bash
# The galvo device settings and the centre finder in the real program on a
# virtual X server (no window manager).
# 1. A "JCZFiber" device "Marker" with no board attached: Edit > Device
#    Settings must open "Device settings for Marker"; each of its three tabs
#    is shot (xgalvosettings-1.png .. -3.png; the input strip on the second
#    shows 16 red cells), Escape closes it without writing. Opened again,
#    its "Card driver file" Choose... takes a driver file through the file
#    dialog and OK stores it: Python's JSON reader finds it as the device's
#    "CardDriverFile" in the settings written at Ctrl+Q.
# 2. A GRBL device on a pseudo-terminal that nobody answers: Laser Tools >
#    Center Finder must open "Center Finder" (xgalvosettings-centre.png).
# Usage: xgalvosettings.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XGALVOSETTINGS_SHOTS:-$PWD}"

fail() { echo "xgalvosettings: $*" >&2; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# The pseudo-terminal's holder (below) ends with the check.
peer=

start() {
  kx_start untitled "$bin"
  kx_settled
}
stop() { kx_stop; }

# next_popup [previous menu]: the menu a key opened or moved to, painted,
# in $menu; status 1 when none came within the bound.
next_popup() {
  for _ in $(seq 1 "$(kx_polls 20)"); do
    menu=$(kx_popups | tail -1)
    if [ -n "$menu" ] && [ "$menu" != "${1:-}" ]; then
      kx_settled "$menu"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Opens the menu bar entry `menu` (reached from Edit with Right presses) and
# walks `steps` (xdotool keys) inside it, then Return. Right after a start
# with a serial device connecting, on a loaded machine, Alt+E (twice in
# CI's and our own rounds, never on a quiet one) opened no menu, or the
# Rights that followed it moved to none; the cause was not found. The menu
# is then closed and opened once more, saying so, before the check fails.
menu_pick() {
  local rights=$1; shift
  local edit attempt
  for attempt in 1 2 3; do
    kx_focus "$w"
    xdotool key alt+e
    if next_popup; then
      edit=$menu
      [ "$rights" -eq 0 ] && break
      for _ in $(seq 1 "$rights"); do xdotool key Right; done
      next_popup "$edit" && break
      echo "xgalvosettings: Right did not move to the next menu (attempt $attempt)" >&2
    else
      echo "xgalvosettings: Alt+E opened no Edit menu (attempt $attempt)" >&2
    fi
    [ "$attempt" -eq 3 ] && fail "the menu bar did not open the menu after three attempts"
    kx_open_windows xgalvosettings
    xdotool key Escape Escape
    kx_wait_no_popup "Escape left a menu open"
  done
  before=$(kx_picture "$menu")
  xdotool key "$@"
  kx_wait_change "$before" "'$*' moved nothing in the menu" "$menu"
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
d=$(kx_find_window 'Device settings for' 200) ||
  fail "Device Settings did not open"
title=$(xdotool getwindowname "$d")
case "$title" in "Device settings for Marker"*) ;; *) fail "title is '$title'" ;; esac
kx_settled "$d"
for tab in 1 2 3; do
  import -window root "$shots/xgalvosettings-$tab.png"
  before=$(kx_picture "$d")
  kx_focus "$d"
  xdotool key ctrl+Tab
  kx_wait_change "$before" "Ctrl+Tab did not turn to the next page" "$d"
done
kx_focus "$d"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Device settings for' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name 'Device settings for' >/dev/null 2>&1 && fail "Escape did not close the dialog"
grep -q '"RedLightPortBit": 2' "$KX_SETTINGSFOLDER/prefs.ini" || fail "Cancel changed the device"

# The card driver file, chosen with the mouse and stored by OK.
driver="$HOME/driver.hex"
printf ':0300000002000CEF\n:00000001FF\n' > "$driver"
menu_pick 0 Up
d=$(kx_find_window 'Device settings for' 200) ||
  fail "Device Settings did not open again"
kx_settled "$d"
eval "$(xdotool getwindowgeometry --shell "$d" | sed 's/^/D/')"
before=$(kx_windows "$pid")
xdotool mousemove $((DX + 646)) $((DY + 714)) click 1
f=$(kx_wait_new_window "$pid" "$before") || fail "Choose... opened no window"
case "$(xdotool getwindowname "$f")" in
  "Choose Card Driver File"*) ;;
  *) fail "Choose... opened \"$(xdotool getwindowname "$f")\"" ;;
esac
kx_settled "$f"
kx_focus "$f"
xdotool key ctrl+a
xdotool type --delay 20 "$driver"
xdotool key Return
kx_wait_unmapped "$f" || fail "the file dialog did not close"
kx_settled "$d"
import -window root "$shots/xgalvosettings-driver.png"
xdotool mousemove $((DX + 675)) $((DY + 905)) click 1
kx_wait_gone 'Device settings for' "OK did not close the dialog"
kx_focus "$w"
xdotool key ctrl+q
kx_wait_end
stored=$(python3 -c '
import json, sys
device = json.load(open(sys.argv[1]))["DeviceList"][0]
print(device.get("Settings", {}).get("CardDriverFile", "<none>"))' "$KX_SETTINGSFOLDER/prefs.ini")
[ "$stored" = "$driver" ] || fail "the device's CardDriverFile reads \"$stored\", not \"$driver\""

# ---- 2. centre finder ----------------------------------------------------------
python3 -c '
import os, pty
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while os.read(master, 4096):
    pass
' > "$HOME/pty.path" &
peer=$!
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
c=$(kx_find_window '^Center Finder$' 200) ||
  fail "Center Finder did not open"
kx_shot "$shots/xgalvosettings-centre.png" "$c"
stop
echo "xgalvosettings: ok"
