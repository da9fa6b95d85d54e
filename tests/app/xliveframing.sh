#!/usr/bin/env bash
# Live framing in the real program on a virtual X server (no window
# manager), with a "JCZFiber" device "Marker" and no board attached: the
# galvo material test's Frame button (the material test opened by its
# hotkey) must open "Live Framing" on the test grid, in Bounds mode with
# Start enabled and the repeat controls hidden (the test's Start only
# closes the dialog). While it is open the program must not hold a core:
# its frame timer ticks every 20 ms, not whenever the loop is idle.
# Shots: xliveframing-0.png (the dialog); Escape closes it and the test.
# Usage: xliveframing.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XLIVEFRAMING_SHOTS:-$PWD}"

fail() { echo "xliveframing: $*" >&2; exit 1; }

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
    {"Name": "JCZFiber", "DisplayName": "Marker", "Type": "LibUSB", "Width": 110, "Height": 110,
     "Settings": {"Laser_Type": 1}}
  ],
  "DefaultDevice": 0,
  "Frame_Mode": 1,
  "AutoCheckForUpdates": false
}
JSON
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{ "actionMaterial_Test_Galvo": "Ctrl+Shift+F7" }
JSON

wait_gone() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the '$1' window did not close"
}

# Processor time of the program in clock ticks (user + system).
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }

"$bin" &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 2
if h=$(xdotool search --onlyvisible --name 'Help and Notes' | head -1) && [ -n "$h" ]; then
  kx_focus "$h"
  xdotool key Escape
  wait_gone 'Help and Notes'
fi

kx_focus "$w"
xdotool key ctrl+shift+F7
m=$(kx_find_window '^Material Test Generator$' 200) ||
  fail "the material test did not open"
kx_pause 1
# Eighteen tabs from the first box reach the Frame button (after Preview).
kx_focus "$m"
xdotool key ${KX_XLIVEFRAMING_TABS:-Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab} space
d=$(kx_find_window '^Live Framing$' 200) ||
  fail "Live Framing did not open"
kx_pause 1
import -window root "$shots/xliveframing-0.png"

# A still job framed for three seconds: well below one core.
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep 3
after=$(ticks)
percent=$(( (after - before) * 100 / (3 * hz) ))
echo "xliveframing: ${percent}% of a core while framing"
[ "$percent" -lt 60 ] || fail "the program held ${percent}% of a core while framing"

kx_focus "$d"
xdotool key Escape
wait_gone '^Live Framing$'
kx_focus "$m"
xdotool key Escape
wait_gone '^Material Test Generator$'
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
echo "xliveframing: ok"
