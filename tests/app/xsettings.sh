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

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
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

wait_gone() { kx_wait_gone "$1"; }

open_settings() {
  kx_focus "$w"
  xdotool key ctrl+shift+F7
  d=$(kx_find_window '^Settings$' 200) ||
    fail "no Settings dialog"
  [ -n "$d" ] || fail "no Settings dialog"
  kx_settled "$d"
}

tolerance() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("DisplayTolerance"))' \
    "$KX_SETTINGSFOLDER/prefs.ini"
}

kx_start untitled "$bin" -d
# A quick help is shown, if at all, by the time the first picture of the
# window stands still.
kx_settled
if h=$(xdotool search --onlyvisible --name 'Help and Notes' | head -1) && [ -n "$h" ]; then
  kx_focus "$h"
  xdotool key Escape
  wait_gone 'Help and Notes'
fi

# Each tab in turn: Ctrl+Tab moves through the tab widget.
open_settings
for n in 1 2 3 4 5; do
  import -window root "$shots/xsettings-$n.png"
  before=$(kx_picture "$d")
  kx_focus "$d"
  xdotool key ctrl+Tab
  kx_wait_change "$before" "Ctrl+Tab did not turn to the next page" "$d"
done
kx_focus "$d"
xdotool key Escape
wait_gone '^Settings$'
[ "$(tolerance)" = "1.75" ] || fail "Cancel changed DisplayTolerance to $(tolerance)"

# OK: the shown step is stored and the preferences are saved at once.
open_settings
kx_focus "$d"
xdotool key Return
wait_gone '^Settings$'
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ "$(tolerance)" = "1.5" ] && break
  sleep 0.05
done
[ "$(tolerance)" = "1.5" ] || fail "OK left DisplayTolerance at $(tolerance)"

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xsettings: ok"
