#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager), twice.
# First on a copy of a six-shape project, saved once as it was loaded (the
# baseline). Ctrl+A, Ctrl+C: the X clipboard, read by xclip, offers the
# shape list and no text or image type. Alt+V (paste in place), Ctrl+S: the
# saved project, read by Python's own XML reader, holds twelve shapes;
# Ctrl+Z, Ctrl+S: the baseline byte for byte. An SVG put on the clipboard by
# xclip, Ctrl+V, Ctrl+S: one shape more; Ctrl+Z, Ctrl+S: the baseline again.
# Then on a copy of a project of four closed shapes: Ctrl+A, Ctrl+W, Ctrl+S:
# one welded path; Ctrl+Z, Ctrl+S: that baseline byte for byte. A screenshot
# of the weld is left as xclipboard.png in the current folder.
# Usage: xclipboard.sh <kestrelux binary> <project file> <closed-shapes project> <svg file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
weldfixture="$4"
svg="$5"
shot="${KX_XCLIPBOARD_SHOT:-$PWD/xclipboard.png}"

fail() { echo "xclipboard: $*" >&2; exit 1; }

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

count() {
  python3 -c 'import sys, xml.etree.ElementTree as ET; print(len(ET.parse(sys.argv[1]).getroot().findall("Shape")))' "$1" 2>/dev/null || echo -1
}
types() {
  python3 -c 'import sys, xml.etree.ElementTree as ET; print(" ".join(s.get("Type") for s in ET.parse(sys.argv[1]).getroot().findall("Shape")))' "$1"
}
saved_since() {
  [ "$project" -nt "$1" ]
}
mark="$HOME/mark1"
# Sends keys, then waits until the project was saved and the test holds.
keys_then() {
  local keys="$1" check="$2" what="$3"
  touch -d '1 minute ago' "$mark" "$project"
  kx_focus "$w" "the keys did not reach the window"
  xdotool key $keys
  for _ in $(seq 1 "$(kx_polls 200)"); do
    saved_since "$mark" && eval "$check" && return 0
    sleep 0.05
  done
  saved_since "$mark" || fail "$what: Ctrl+S did not save"
  [ -n "${baseline:-}" ] && diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2
  fail "$what: $(types "$project")"
}

# Starts the program on $project and waits until the log shows the load.
start() {
  rm -f "$log"
  "$bin" -d "$project" &
  pid=$!
  w=$(kx_find_window "$1") || fail "no window appeared"
  [ -n "$w" ] || fail "no window appeared"
  for _ in $(seq 1 "$(kx_polls 100)"); do
    grep -q 'Import: [0-9]* msecs' "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'Import: [0-9]* msecs' "$log" || fail "the log does not show the load"
}
# Ctrl+Q, and the program ends on its own with exit code 0.
quit() {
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
}

log="$HOME/Documents/KestreluxLog.txt"
cd "$work"
start b
keys_then "ctrl+s" '[ "$(count "$project")" = 6 ]' "first save"
baseline="$HOME/baseline.kstx2"
cp "$project" "$baseline"

kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+c
targets=
for _ in $(seq 1 "$(kx_polls 200)"); do
  targets=$(timeout "$(kx_bound 10)" xclip -o -selection clipboard -t TARGETS 2>/dev/null || true)
  echo "$targets" | grep -qx 'Kestrelux/shapeList' && break
  sleep 0.05
done
echo "xclipboard: targets: $(echo $targets)"
echo "$targets" | grep -qx 'Kestrelux/shapeList' || fail "the clipboard does not offer the shape list"
if echo "$targets" | grep -qiE '^(text/|image/|UTF8_STRING|STRING|TEXT)'; then
  fail "the clipboard offers text or an image: $(echo $targets)"
fi

keys_then "alt+v ctrl+s" '[ "$(count "$project")" = 12 ]' "paste in place"
keys_then "ctrl+z ctrl+s" 'cmp -s "$baseline" "$project"' "undo of the paste"

# SVG another program put on the clipboard pastes as one shape, one step.
xclip -selection clipboard -t image/svg+xml -i "$svg" >/dev/null 2>&1 || fail "xclip could not take the SVG"
keys_then "ctrl+v ctrl+s" '[ "$(count "$project")" = 7 ]' "paste of an SVG"
keys_then "ctrl+z ctrl+s" 'cmp -s "$baseline" "$project"' "undo of the SVG paste"

quit

# Weld: the four closed shapes become one path, as one undo step.
cp "$weldfixture" "$work/weld.kstx2"
project="$work/weld.kstx2"
baseline=
start weld
keys_then "ctrl+s" '[ "$(count "$project")" = 4 ]' "first save of the closed shapes"
baseline="$HOME/weldbaseline.kstx2"
cp "$project" "$baseline"
keys_then "ctrl+a ctrl+w ctrl+s" '[ "$(types "$project")" = Path ]' "weld of the closed shapes"
kx_pause 0.5
timeout "$(kx_bound 60)" import -window root "$shot" || fail "no screenshot"
keys_then "ctrl+z ctrl+s" 'cmp -s "$baseline" "$project"' "undo of the weld"
quit
echo "xclipboard: ok"
