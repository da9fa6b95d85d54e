#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) on a copy
# of a six-shape project (two open paths, two rectangles, two ellipses) and
# saves it once as loaded: the baseline. Then Ctrl+A, Alt+Shift+O: the
# "Optimize Shapes" window opens over the selection with its first result
# applied (a picture of the screen is left as xoptimizeshapes.png in the
# current folder, showing the counts line). Return (OK), Ctrl+S: the two
# paths were replaced by their optimised copies, which come after the
# untouched rectangles and ellipses in the saved project. Then Ctrl+Z,
# Ctrl+S: the file equals the baseline byte for byte.
# Usage: xoptimizeshapes.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XOPTIMIZESHAPES_SHOT:-$PWD/xoptimizeshapes.png}"

fail() { echo "xoptimizeshapes: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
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
project="$work/b.kstx2"

# The shape types of a saved project in file order, read by Python's own
# XML reader.
types() {
  python3 -c '
import sys, xml.etree.ElementTree as ET
print(" ".join(s.get("Type") for s in ET.parse(sys.argv[1]).getroot().findall("Shape")))' "$1"
}
# Saved since the mark: the project is set back before the mark (stamps are
# to the nanosecond, so two "1 minute ago" in a row differ, the second one
# newer), and only the program's save makes it newer again.
saved_since() { [ "$project" -nt "$1" ]; }
# set_mark: the mark for the next save.
set_mark() { touch -d '2 minutes ago' "$project"; touch -d '1 minute ago' "$mark"; }
# Waits until the saved project reads as `want` (the save is done).
wait_types() {
  for _ in $(seq 1 "$(kx_polls 200)"); do
    saved_since "$mark" && [ "$(types "$project" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

cd "$work"
"$bin" -d "$project" &
pid=$!
w=$(kx_find_window b) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
log="$HOME/Documents/KestreluxLog.txt"
for _ in $(seq 1 "$(kx_polls 100)"); do
  grep -q 'Import: [0-9]* msecs' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Import: [0-9]* msecs' "$log" || fail "the log does not show the load"

loaded="Path Rect Ellipse Path Rect Ellipse"
mark="$HOME/mark1"; set_mark
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
wait_types "$loaded" || fail "the first Ctrl+S did not save the six shapes: $(types "$project")"
baseline="$HOME/baseline.kstx2"
cp "$project" "$baseline"

kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+shift+a alt+shift+o
d=$(kx_find_window '^Optimize Shapes$' 200) || fail "the Optimize Shapes window did not open"
kx_pause 1
import -window root "$shot"

set_mark
kx_focus "$d" "the window did not take Return"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Optimize Shapes$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Optimize Shapes$' >/dev/null 2>&1 && fail "the window did not close on Return"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
wait_types "Rect Ellipse Rect Ellipse Path Path" || fail "the saved project does not hold the optimised paths last: $(types "$project")"
cmp -s "$baseline" "$project" && fail "the optimised project saved as the baseline"

set_mark
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+z ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && cmp -s "$baseline" "$project" && break
  sleep 0.05
done
saved_since "$mark" || fail "the last Ctrl+S did not save"
cmp -s "$baseline" "$project" || { diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2; fail "after undo the saved project differs from the baseline"; }

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
for _ in $(seq 1 "$(kx_polls 200)"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Ctrl+Q"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xoptimizeshapes: ok"
