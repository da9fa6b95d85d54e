#!/usr/bin/env bash
# Runs the real program on a virtual X server with an empty device list and
# walks the start-up device prompt as a user: the device list opens, Create
# Manually opens the wizard (screenshot), Escape closes both, the question
# "Device Setup Required" comes (483 x 205), the dummy machine is chosen and
# the program is closed; the stored list then holds "No Machine" with units 1.
# Screenshots are left as xdeviceprompt-*.png in the current folder.
# Usage: xdeviceprompt.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XSHOT_DIR:-$PWD}"

fail() { echo "xdeviceprompt: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); KX_SETTINGSFOLDER=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SETTINGSFOLDER
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$KX_SETTINGSFOLDER"' EXIT

echo '{"DeviceList": []}' > "$KX_SETTINGSFOLDER/prefs.ini"
"$bin" &
pid=$!

find_window() { kx_find_window "$1"; }
# Focuses the window named like $1 and types the keys that follow. A window
# found a moment before may be gone (a dialog that was just replaced): then
# it is looked up again.
keys_to() {
  local name="$1"; shift
  for _ in $(seq 1 "$(kx_polls 20)"); do
    local win
    win=$(find_window "$name") || return 1
    if [ -n "$win" ] && kx_take_focus "$win"; then
      xdotool key "$@"
      echo "$win"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

d=$(find_window '^Devices$') || fail "no device list appeared"
[ -n "$d" ] || fail "no device list appeared"
kx_pause 0.5
import -window root "$shots/xdeviceprompt-devices.png"
keys_to '^Devices$' Tab Tab Tab space >/dev/null || fail "the device list took no keys"   # past Find My Laser: Create Manually
wz=$(find_window 'New Device Wizard') || fail "no wizard appeared"
[ -n "$wz" ] || fail "no wizard appeared"
kx_pause 0.5
import -window root "$shots/xdeviceprompt-wizard.png"
keys_to 'New Device Wizard' Escape >/dev/null || fail "the wizard took no keys"
keys_to '^Devices$' Escape >/dev/null || fail "the device list went away"
p=$(find_window 'Device Setup Required') || fail "no 'Device Setup Required' question"
[ -n "$p" ] || fail "no 'Device Setup Required' question"
info=$(xwininfo -id "$p" 2>/dev/null || xwininfo -id "$(find_window 'Device Setup Required')")
width=$(echo "$info" | sed -n 's/.*Width: *//p')
height=$(echo "$info" | sed -n 's/.*Height: *//p')
[ "$width" = 483 ] && [ "$height" = 205 ] || fail "the question is ${width} x ${height}, not 483 x 205"
kx_pause 0.5
import -window root "$shots/xdeviceprompt-question.png"
keys_to 'Device Setup Required' Tab space >/dev/null || fail "the question took no keys"   # the dummy machine
w=$(find_window 'No Machine') || fail "the window does not show the dummy machine"
[ -n "$w" ] || fail "the window does not show the dummy machine"
keys_to 'No Machine' ctrl+q >/dev/null || fail "the window took no keys"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"

got=$(python3 -c 'import json,sys;d=json.load(open(sys.argv[1]));print(d["DeviceList"][0]["Name"],d["units"])' "$KX_SETTINGSFOLDER/prefs.ini")
[ "$got" = "No Machine 1" ] || fail "the stored list gives '$got', not 'No Machine 1'"
echo "xdeviceprompt: ok"
