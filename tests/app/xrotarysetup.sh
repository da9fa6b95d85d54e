#!/usr/bin/env bash
# Rotary Setup and Cylinder Correction Setup in the real program on a virtual
# X server (no window manager).
# 1. A GRBL device on a pseudo-terminal with a scripted GRBL behind it
#    (grblpeertool): Ctrl+Shift+R opens "Rotary Setup" (the gantry form);
#    Escape closes it; opened again, Roller is chosen with the keyboard and
#    OK (Enter) writes the device's settings, which prefs.ini holds after
#    Ctrl+Q ("rotaryIsChuck": false).
# 2. A JCZFiber marker without its board: Ctrl+Shift+R opens the galvo
#    "Rotary Setup"; a key given in "hotkeys.json" opens "Cylinder
#    Correction Setup"; Escape closes each.
# Screenshots: rotarysetup-grbl.png, rotarysetup-galvo.png and
# cylindersetup-galvo.png in $KX_XROTARY_SHOTS (default: the current folder).
# Usage: xrotarysetup.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XROTARY_SHOTS:-$PWD}"

fail() { echo "xrotarysetup: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# This check starts the program as a user would, splash and all.
unset KX_NO_DEVICE_PROMPT KX_SPLASH_MINIMUM_MS
peer=

# Waits for a visible window named exactly $1 and prints its id.
window() {
  local id
  id=$(kx_find_window "^$1\$" 200) || return 1
  [ -n "$id" ] && echo "$id"
}
# Waits until no visible window is named exactly $1.
gone() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
quit() {
  kx_focus "$1"
  xdotool key ctrl+q
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "the program ended with $rc"
}

# ---- 1. GRBL ----------------------------------------------------------------------
mkdir -p "$KX_SETTINGSFOLDER"
mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 240 < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller"
kx_settled

kx_focus "$w"
xdotool key ctrl+shift+r
d=$(window "Rotary Setup") || fail "no 'Rotary Setup' window on the GRBL device"
kx_shot "$shots/rotarysetup-grbl.png" "$d"
kx_focus "$d"
xdotool key Escape
gone "Rotary Setup" || fail "Escape did not close Rotary Setup"

kx_focus "$w"
xdotool key ctrl+shift+r
d=$(window "Rotary Setup") || fail "Rotary Setup did not open again"
kx_settled "$d"
# Chuck has the focus first; the arrow moves the check to Roller.
before=$(kx_picture "$d")
kx_focus "$d"
xdotool key Right
kx_wait_change "$before" "Right did not move the check to Roller" "$d"
import -window root "$shots/rotarysetup-grbl-roller.png"
kx_focus "$d"
xdotool key Return
gone "Rotary Setup" || fail "OK did not close Rotary Setup"
quit "$w"
grep -Eq '"rotaryIsChuck": *false' "$KX_SETTINGSFOLDER/prefs.ini" || fail "OK did not store the roller in the device"
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=

# ---- 2. JCZFiber -------------------------------------------------------------------
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "JCZFiber", "DisplayName": "Marker", "Type": "LibUSB", "Width": 110, "Height": 150,
     "Settings": {"Laser_Type": 1, "ccDiameter": 60, "ccFocus": 180}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{"actionCylinderProject": "Ctrl+Alt+Y"}
JSON
"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared (marker)"
[ -n "$w" ] || fail "no window appeared (marker)"
kx_settled

kx_focus "$w"
xdotool key ctrl+shift+r
d=$(window "Rotary Setup") || fail "no 'Rotary Setup' window on the marker"
kx_shot "$shots/rotarysetup-galvo.png" "$d"
kx_focus "$d"
xdotool key Escape
gone "Rotary Setup" || fail "Escape did not close the galvo Rotary Setup"

kx_focus "$w"
xdotool key ctrl+alt+y
d=$(window "Cylinder Correction Setup") || fail "no 'Cylinder Correction Setup' window"
kx_shot "$shots/cylindersetup-galvo.png" "$d"
kx_focus "$d"
xdotool key Escape
gone "Cylinder Correction Setup" || fail "Escape did not close Cylinder Correction Setup"
quit "$w"
echo "xrotarysetup: passed"
