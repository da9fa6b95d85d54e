#!/usr/bin/env bash
# Runs the real program on a virtual X server with one device whose material
# library is a fixture and a library list that also names a missing file;
# leaves a screenshot of the window with the Material Library panel raised
# (xlibrary.png in the current folder), ends with Ctrl+Q and checks that the
# save at the end kept the seeded "prefs.ini" as the oldest dated backup.
# Usage: xlibrary.sh <kestrelux binary> <library fixture>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XLIBRARY_SHOT:-$PWD/xlibrary.png}"

fail() { echo "xlibrary: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1
mkdir -p "$KX_SETTINGSFOLDER"
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

lib="$HOME/libs/shop.ckx"
mkdir -p "$HOME/libs"
cp "$fixture" "$lib"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "MaterialLibraries": ["$lib", "$HOME/libs/gone.ckx"],
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300,
                 "LastDevLibraryPath": "$lib"}]}
JSON
cp "$KX_SETTINGSFOLDER/prefs.ini" "$HOME/seeded.ini"

"$bin" &
pid=$!
w=$(kx_find_window 'untitled') || fail "no window appeared: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
[ -n "$w" ] || fail "no window appeared"
kx_pause 1
# Raise the panel by its tab, the last one under the right-hand docks.
eval "$(xdotool getwindowgeometry --shell "$w")"
echo "xlibrary: window at $X,$Y size ${WIDTH}x${HEIGHT}"
xdotool mousemove $((X + WIDTH - ${KX_XLIBRARY_TAB_RIGHT:-451})) $((Y + ${KX_XLIBRARY_TAB_TOP:-802})) click 1
kx_pause 1
import -window root "$shot"
# The library list opened: the fixture's display name and the missing file.
xdotool mousemove $((X + WIDTH - 247)) $((Y + 504)) click 1
kx_pause 1
import -window root "${shot%.png}-list.png"
xdotool key Escape
kx_pause 0.5

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"

oldest=$(ls "$KX_SETTINGSFOLDER/backup/prefs/"*.kxprefs 2>/dev/null | sort | head -1)
[ -n "$oldest" ] || fail "no preference backup was made"
cmp "$oldest" "$HOME/seeded.ini" || fail "the oldest backup $oldest is not the seeded prefs.ini"
echo "xlibrary: oldest backup $(basename "$oldest") equals the seeded prefs.ini"
