#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager), hands it a
# project from a second start and checks that the window names the project:
# "b — Kestrelux 1.0.00". A band is then dragged over the shapes and a
# screenshot of the screen is left as xproject.png in the current folder.
# Usage: xproject.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XPROJECT_SHOT:-$PWD/xproject.png}"

fail() { echo "xproject: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
# The start-up device prompt is checked by xdeviceprompt.sh.
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
# Preferences exist: no first-start quick help over the window.
mkdir -p "$HOME/.config/Kestrelux"
printf '{ "AutoCheckForUpdates": false }\n' > "$HOME/.config/Kestrelux/prefs.ini"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/b.kstx2"
cd "$work"

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"

# A second start hands the project over and ends at once.
"$bin" "$PWD/b.kstx2" || fail "the second start ended with $?"

name=
for _ in $(seq 1 "$(kx_polls 200)"); do
  name=$(xdotool getwindowname "$w")
  [ "$name" = "b — Kestrelux 1.0.00" ] && break
  sleep 0.05
done
[ "$name" = "b — Kestrelux 1.0.00" ] || fail "window name is '$name'"

log="$HOME/Documents/KestreluxLog.txt"
for _ in $(seq 1 "$(kx_polls 100)"); do
  grep -q 'Import: [0-9]* msecs' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Import: [0-9]* msecs' "$log" || fail "the log does not show the load"

# Without a device the view shows a tiny bed at the origin: the wheel zooms
# out until the shapes (10 to 110 mm) are in sight.
geo=$(xdotool getwindowgeometry --shell "$w")
eval "$geo"
xdotool mousemove $((X + 612)) $((Y + 472))
xdotool click --repeat 34 --delay 20 5
kx_pause 0.5
# A band over the shapes, left to right, with the selection tool.
xdotool mousemove $((X + 600)) $((Y + 180)) mousedown 1
xdotool mousemove $((X + 800)) $((Y + 300))
xdotool mousemove $((X + 950)) $((Y + 470)) mouseup 1
kx_pause 1
import -window root "$shot"

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
# The program ends of itself; if a box stops it, say which and show it
# rather than wait for the test's last guard.
for _ in $(seq 1 "$(kx_polls 200)"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  import -window root "${shot%.png}-hung.png" || true
  for v in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "xproject: open window: $(xdotool getwindowname "$v" 2>/dev/null)" >&2
  done
  tail -n 40 "$log" >&2 || true
  fail "the program did not end after Ctrl+Q (screen in ${shot%.png}-hung.png)"
fi
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
# The project was not changed, so nothing was asked and the file is as it was.
cmp -s "$fixture" "$work/b.kstx2" || fail "the project file changed"
echo "xproject: ok"
