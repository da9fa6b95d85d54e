#!/usr/bin/env bash
# The gantry Device Settings window in the real program on a virtual X
# server (no window manager): one GRBL device "Bench" on a scripted
# controller (grblpeertool). The window's action gets a key of its own in the
# settings folder's hotkeys.json (Ctrl+Shift+F7). The window must come up
# titled "Device settings for Bench" at 657 x 710; each of its tabs is shot
# (Ctrl+Tab between them). Escape cancels: the device in prefs.ini is left
# as it was. Opened again and accepted with Return, the device's settings
# change only by keys that OK writes whatever was touched. The shots are left
# as devicesettings-<n>.png in the current folder.
# Usage: xdevicesettings.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XDEVICESETTINGS_SHOTS:-$PWD}"

fail() { echo "xdevicesettings: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 120 Bench < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
echo '{"actionDevice_Settings": "Ctrl+Shift+F7"}' > "$KX_SETTINGSFOLDER/hotkeys.json"

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller with \$I"
kx_pause 1

# The device "Bench" as prefs.ini holds it.
device() { jq -S '.DeviceList[] | select(.DisplayName == "Bench")' "$KX_SETTINGSFOLDER/prefs.ini"; }
before=$(device) || fail "prefs.ini holds no device Bench"

open_settings() {
  kx_focus "$w" "the keys did not reach the window"
  xdotool key ctrl+shift+F7
  d=$(kx_find_window '^Device settings for Bench$' 200) ||
    fail "no Device Settings window"
  [ -n "$d" ] || fail "no Device Settings window"
}

open_settings
size=$(xwininfo -id "$d" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "657x710" ] || fail "the window is $size, not 657x710"
for n in 1 2 3; do
  kx_pause 0.5
  import -window root "$shots/devicesettings-$n.png"
  kx_focus "$d"
  xdotool key ctrl+Tab
done
kx_focus "$d"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Device settings for Bench$' >/dev/null 2>&1 || break
  sleep 0.05
done
[ "$(device)" = "$before" ] || fail "Cancel changed the device: $(diff <(echo "$before") <(device) || true)"

open_settings
stamp=$(stat -c %Y.%s "$KX_SETTINGSFOLDER/prefs.ini")
kx_focus "$d"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ "$(stat -c %Y.%s "$KX_SETTINGSFOLDER/prefs.ini")" != "$stamp" ] && break
  sleep 0.05
done
after=$(device)
# The keys OK writes for a GRBL on a serial port whatever was touched
# ("S_Scale" is the S-value maximum, which the protocol stores).
allowed='["Checklist","ContinuousFrame","EnableU","EnableZ","ForceSValueOutput","LaserFire_Enable",
"LaserFire_Power","LaserFrame_Enable","NegativeZ","OptimizeZ","RelativeZOnly","Sim_CornerTolerance",
"Sim_FastWhiteScan","Sim_FastWhiteScanSpeed","Sim_GlobalFactor","Sim_MaxAccelX","Sim_MaxAccelY",
"Sim_MaxSpeedX","Sim_MaxSpeedY","Sim_MinCornerSpeed","Sim_RapidSpeed","Sim_ScanAccelX","Sim_ScanAccelY",
"Sim_SpeedFactor","TabPulseWidth","VarnholtPolar","overwriteFileByDefault","NegativeWorkspace",
"SwapXYOutput","TransferMode","StartGCode","EndGCode","BaudRate","EnableDTR","EnableGrblJCommand",
"UseG0ForOverscan","GCodeClustering","EnableBoundsCheck","AirAssistM7","SkipWhiteFlag","SkipWhiteSpeed",
"S_Scale"]'
changed=$(jq -n --argjson a "$before" --argjson b "$after" \
  '[$b.Settings | to_entries[] | select($a.Settings[.key] != .value) | .key]')
stray=$(jq -n --argjson c "$changed" --argjson ok "$allowed" '$c - $ok | join(" ")' -r)
[ -z "$stray" ] || fail "OK changed settings it does not always write: $stray"
fields=$(jq -n --argjson a "$before" --argjson b "$after" \
  '[$b | to_entries[] | select(.key != "Settings" and $a[.key] != .value) | .key] | join(" ")' -r)
[ -z "$fields" ] || fail "OK changed the device's fields: $fields"

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=
echo "xdevicesettings: ok (657x710; Cancel kept the device; OK wrote $(jq -n --argjson c "$changed" '$c | length') keys)"
