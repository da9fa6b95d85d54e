#!/usr/bin/env bash
# The Settings dialog in the real program on a virtual X server (no window
# manager), opened from the Edit menu's Settings action through a key of its
# own in the settings folder's hotkeys.json. Each of its five tabs is shot as
# xsettings-<n>.png in the current folder. Escape leaves the file as it was;
# OK stores the curve quality step the dialog showed ("DisplayTolerance"
# 1.75 is "Medium", stored as 1.5) and the window saves "prefs.ini".
# Usage: xsettings.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XSETTINGS_SHOTS:-$PWD}"

fail() { echo "xsettings: $*" >&2; import -window root "$shots/xsettings-failed.png" 2>/dev/null || true; exit 1; }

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
echo '{"actionSettingsMenu": "Ctrl+Shift+F7"}' > "$KX_SETTINGSFOLDER/hotkeys.json"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "GRBL", "DisplayName": "Bench", "Type": "Serial", "Width": 400, "Height": 300,
     "Settings": {"CommPort": "/dev/null-kestrelux"}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false,
  "DisplayTolerance": 1.75
}
JSON

wait_gone() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the '$1' window did not close"
}

open_settings() {
  xdotool windowfocus --sync "$w" key ctrl+shift+F7
  d=$(timeout "$(kx_bound 60)" xdotool search --sync --onlyvisible --name '^Settings$' | head -1) ||
    fail "no Settings dialog"
  [ -n "$d" ] || fail "no Settings dialog"
  kx_pause 1
}

tolerance() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("DisplayTolerance"))' \
    "$KX_SETTINGSFOLDER/prefs.ini"
}

"$bin" -d &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 2
if h=$(xdotool search --onlyvisible --name 'Help and Notes' | head -1) && [ -n "$h" ]; then
  xdotool windowfocus --sync "$h" key Escape
  wait_gone 'Help and Notes'
fi

# Each tab in turn: Ctrl+Tab moves through the tab widget.
open_settings
for n in 1 2 3 4 5; do
  import -window root "$shots/xsettings-$n.png"
  xdotool windowfocus --sync "$d" key ctrl+Tab
  kx_pause 1
done
xdotool windowfocus --sync "$d" key Escape
wait_gone '^Settings$'
[ "$(tolerance)" = "1.75" ] || fail "Cancel changed DisplayTolerance to $(tolerance)"

# OK: the shown step is stored and the preferences are saved at once.
open_settings
xdotool windowfocus --sync "$d" key Return
wait_gone '^Settings$'
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ "$(tolerance)" = "1.5" ] && break
  sleep 0.05
done
[ "$(tolerance)" = "1.5" ] || fail "OK left DisplayTolerance at $(tolerance)"

xdotool windowfocus --sync "$w" key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xsettings: ok"
