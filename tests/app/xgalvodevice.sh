#!/usr/bin/env bash
# A galvo marker on an LMC board as the current device in the real program on
# a virtual X server (no window manager), with no board attached: the
# preferences name one "JCZFiber" device "Marker", 110 x 150 mm. The window
# must be named after the device, the program must run with its board worker
# started, and Ctrl+Q must end it promptly with exit code 0 (the worker ends
# through its stop flag, never killed). A screenshot is left as
# xgalvodevice.png in the current folder.
# Usage: xgalvodevice.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shot="${KX_XGALVODEVICE_SHOT:-$PWD/xgalvodevice.png}"

fail() { echo "xgalvodevice: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"

mkdir -p "$KX_SETTINGSFOLDER"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "JCZFiber", "DisplayName": "Marker", "Type": "LibUSB", "Width": 110, "Height": 150,
     "Settings": {"Galvo_1_Bulge": 1.01, "Laser_Type": 1}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
name=$(xdotool getwindowname "$w")
[ "$name" = "<untitled> - Marker — Kestrelux 1.0.00" ] || fail "window name is '$name'"
kx_pause 2
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
import -window root "$shot"

kx_focus "$w"
xdotool key ctrl+q
ended=0
for _ in $(seq 1 "$(kx_polls 200)"); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
  sleep 0.05
done
[ "$ended" = 1 ] || fail "the program did not end after Ctrl+Q"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
if grep -q "Destroyed while thread is still running\|still in a transfer" "$log" 2>/dev/null; then
  fail "the board worker did not end through its stop flag"
fi
echo "xgalvodevice: ok ('$name')"
