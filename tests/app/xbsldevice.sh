#!/usr/bin/env bash
# A galvo marker on a card driven through its vendor's marking library as
# the current device in the real program on a virtual X server (no window
# manager): the preferences name one "BSLFiber" device "Card", 100 x 100 mm.
# The vendor's library exists for Windows only, so the window must be named
# after the device, say in its status line why the card cannot be used (the
# same text goes to the log) and keep saying it on the laser panel, keep
# running, and end on Ctrl+Q with exit
# code 0. A screenshot is left as xbsldevice.png in the current folder.
# Usage: xbsldevice.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shot="${KX_XBSLDEVICE_SHOT:-$PWD/xbsldevice.png}"

fail() { echo "xbsldevice: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"
reason="This marking card needs its vendor's Windows library, which is not available on Linux."

mkdir -p "$KX_SETTINGSFOLDER"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "BSLFiber", "DisplayName": "Card", "Type": "None", "Width": 100, "Height": 100,
     "Settings": {"Laser_Type": 1, "ReadyPortBit": 2}}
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
[ "$name" = "<untitled> - Card — Kestrelux 1.0.00" ] || fail "window name is '$name'"
said=0
for _ in $(seq 1 "$(kx_polls 200)"); do
  if grep -qF "$reason" "$log" 2>/dev/null; then said=1; break; fi
  sleep 0.05
done
[ "$said" = 1 ] || fail "the log does not say why the card cannot be used"
# Kept by the laser panel beside its state (its status tick comes after
# the message), and said once as a message.
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -qF "Machine state: Disconnected: $reason" "$log" 2>/dev/null && break
  sleep 0.05
done
grep -qF "Machine state: Disconnected: $reason" "$log" || fail "the laser panel does not keep the reason"
[ "$(grep -F "$reason" "$log" | grep -cvF 'Machine state:')" = 1 ] || fail "the reason was said more than once"
grep -q "lcs2dll" /proc/"$pid"/maps && fail "a file of the vendor's library was mapped"
kx_pause 1.5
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
echo "xbsldevice: ok ('$name')"
