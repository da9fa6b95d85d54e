#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# stand-in "xdg-open" first in PATH that appends its argument to a file, and
# presses F1 with the mouse over the Cuts / Layers panel, then over the
# canvas with the line tool chosen by its button: each time the file's last
# line must end in that control's documentation page; then opens launchers
# of the window by keys given in hotkeys.json. Leaves xhelp.png and
# xlaunch-<name>.png.
# Usage: xcontexthelp.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xcontexthelp: $*" >&2; import -window root "$out/xcontexthelp-failed.png" 2>/dev/null || true; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
mkdir -p "$KX_SETTINGSFOLDER" "$HOME/bin"
# Preferences exist: no first-start quick help over the window.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{ "AutoCheckForUpdates": false }
JSON
# Keys for the launchers checked after the help.
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<JSON
{
  "actionDevice_Settings": "Ctrl+Alt+Shift+1",
  "actionEdit_Hotkeys": "Ctrl+Alt+Shift+2"
}
JSON
opened="$HOME/opened.txt"
cat > "$HOME/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >> "$opened"
SH
chmod +x "$HOME/bin/xdg-open"
export PATH="$HOME/bin:$PATH"

"$bin" --forcenew &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "the window did not open"
[ -n "$w" ] || fail "the window did not open"
xdotool windowmove --sync "$w" 0 0
xdotool windowsize --sync "$w" 1900 1040
kx_pause 1

# help <x> <y> <page>: F1 with the mouse at (x, y); the last address opened
# must end in the page.
help() {
  local before=0
  [ -f "$opened" ] && before=$(wc -l < "$opened")
  xdotool mousemove --sync "$1" "$2"
  xdotool windowfocus --sync "$w" key F1
  for _ in $(seq "$(kx_polls 50)"); do
    [ -f "$opened" ] && [ "$(wc -l < "$opened")" -gt "$before" ] && break
    sleep 0.1
  done
  [ -f "$opened" ] && [ "$(wc -l < "$opened")" -gt "$before" ] || fail "F1 at ($1, $2) opened no page"
  last=$(tail -1 "$opened")
  case "$last" in
    *"$3") ;;
    *) fail "F1 at ($1, $2) opened $last, not $3" ;;
  esac
}

# At 1900 x 1040 the Cuts / Layers list sits at the top right, the tools bar
# runs down the left edge (its second button is the line tool) and the
# canvas fills the middle.
help 1690 260 "UI/CutsAndLayers.html"
xdotool mousemove --sync 20 183 click 1
kx_pause 1
help 660 530 "UI/CreationTools.html#draw-lines-tool"
# Nothing under the mouse with a page (the status bar): no page, the quick
# help instead.
xdotool mousemove --sync 600 1030
xdotool windowfocus --sync "$w" key F1
quick=$(timeout "$(kx_bound 30)" xdotool search --sync --onlyvisible --name "Help and Notes" | head -1) \
  || fail "F1 over the status bar did not open the quick help"
lines=$(wc -l < "$opened")
[ "$lines" -eq 2 ] || fail "F1 over the status bar opened a page ($lines addresses)"
import -window root "$out/xhelp.png"
xdotool windowfocus --sync "$quick" key Escape
kx_pause 1

# The launchers: each opens its dialog (or, without a device, says why).
# launch <keys> <window title> <picture name>
launch() {
  xdotool windowfocus --sync "$w" key "$1"
  d=$(timeout "$(kx_bound 30)" xdotool search --sync --onlyvisible --name "$2" | head -1) || fail "\"$2\" did not open"
  kx_pause 1
  import -window root "$out/xlaunch-$3.png"
  xdotool windowfocus --sync "$d" key Escape
  kx_pause 1
}
launch ctrl+alt+shift+1 "No device selected" devicesettings
launch ctrl+alt+shift+2 "Hotkey Editor" hotkeys

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
for n in xhelp xlaunch-devicesettings xlaunch-hotkeys; do
  [ -s "$out/$n.png" ] || fail "no screenshot $n"
done
