#!/usr/bin/env bash
# Runs the real program on a virtual X server with no device, so that the
# device list opens at the start, and creates a device by hand with keys
# only: Create Manually, "iLaser" typed into the type list, Next; on the
# name page the name "Bench One" is typed, then Back and Next, and Next and
# Back: the name box keeps it (pictures xnewdevicewizard-*.png in the
# current folder). Finish, OK and Ctrl+Q; python3 reads the saved
# preferences: the device is named "Bench One".
# Usage: xnewdevicewizard.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XSHOT_DIR:-$PWD}"

fail() { echo "xnewdevicewizard: $*" >&2; import -window root "$shots/xnewdevicewizard-failed.png" 2>/dev/null || true
         kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# This check wants the device prompt of a start without devices.
unset KX_NO_DEVICE_PROMPT
echo '{"DeviceList": [], "AutoCheckForUpdates": false}' > "$KX_SETTINGSFOLDER/prefs.ini"

# Keys to the window of that name, once it is there and painted.
keys_to() {
  local name="$1" win
  shift
  win=$(kx_find_window "$name") || fail "no window \"$name\" appeared"
  kx_settled "$win"
  kx_focus "$win" "\"$name\" took no keys"
  xdotool key --delay 60 "$@"
  kx_settled "$win"
}
# Types text into the window of that name.
type_to() {
  local win
  win=$(kx_find_window "$1") || fail "no window \"$1\" appeared"
  kx_focus "$win" "\"$1\" took no text"
  xdotool type --delay 40 "$2"
  kx_settled "$win"
}

"$bin" &
pid=$!
keys_to '^Devices$' Tab Tab Tab space   # past Find My Laser: Create Manually
wizard='New Device Wizard'
type_to "$wizard" iLaser
keys_to "$wizard" alt+n
keys_to "$wizard" ctrl+a
type_to "$wizard" "Bench One"
import -window root "$shots/xnewdevicewizard-typed.png"
keys_to "$wizard" alt+b
keys_to "$wizard" alt+n
import -window root "$shots/xnewdevicewizard-back-next.png"
keys_to "$wizard" alt+n
keys_to "$wizard" alt+b
import -window root "$shots/xnewdevicewizard-next-back.png"
keys_to "$wizard" alt+n alt+n
import -window root "$shots/xnewdevicewizard-summary.png"
keys_to "$wizard" alt+f
kx_wait_gone "$wizard" "the wizard"
# The focus is back on Create Manually; past Kestrelux Bridge, Import and
# Import Preferences (the buttons for a selected device are disabled) it
# reaches OK.
keys_to '^Devices$' Tab Tab Tab Tab space
w=$(kx_find_window "Bench One") || fail "the window does not show the new device \"Bench One\""
keys_to "Bench One" ctrl+q
kx_wait_end

got=$(python3 -c 'import json,sys; print(*(d["DisplayName"] for d in json.load(open(sys.argv[1]))["DeviceList"]), sep=", ")' \
      "$KX_SETTINGSFOLDER/prefs.ini")
[ "$got" = "Bench One" ] || fail "the saved devices are \"$got\", not \"Bench One\""
echo "xnewdevicewizard: ok"
