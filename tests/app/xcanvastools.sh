#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project named on the command line (a 40 x 30 mm rectangle centred on
# (60, 60) and a circle of radius 15 centred on (120, 60),
# data/rectcircle.kstx2), then as a user: Select All, Round Corners (a key of
# its own, set in the settings folder's hotkeys.json, since the tool lives on
# a tool bar only) and a click on the rectangle's upper right corner
# (xcanvastools-fillet.png: an arc there); Select All, Deform Selection with
# its upper right point dragged up and right (xcanvastools-deform.png);
# Start Points and a Shift-click on the rectangle's lower left corner
# (xcanvastools-start.png: a blue arrow there). Closing saves the project,
# which must then hold the rounded rectangle as a path and a start vertex.
# Screenshots are left in the current folder (or $KX_XSHOT_DIR); the X cursor
# is not part of them.
#
# Every position comes from the document: the canvas logs (debug log, -d)
# where the page lands on the window ("Canvas view:" lines, as painted),
# and xdotool gives the window's place on the screen, so the clicks hit on
# any screen size, font or dock layout.
# Usage: xcanvastools.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
out="${KX_XSHOT_DIR:-$PWD}"

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); KX_SETTINGSFOLDER=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SETTINGSFOLDER
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
log="$HOME/Documents/KestreluxLog.txt"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$KX_SETTINGSFOLDER"' EXIT

fail() {
  echo "xcanvastools: $*" >&2
  import -window root "$out/xcanvastools-failed.png" 2>/dev/null || true
  [ -f "$log" ] && tail -30 "$log" >&2
  exit 1
}

cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'EOF'
{"actionRound_Corners": "Ctrl+Shift+F5", "actionDeform_Selection": "Ctrl+Shift+F6",
 "actionStart_Points": "Ctrl+Shift+F7"}
EOF

work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/s.kstx2"
cd "$work"

"$bin" -d --forcenew "$PWD/s.kstx2" &
pid=$!

find_window() { kx_find_window "$1"; }
# Focuses the window named like $1 and types the keys that follow; a window
# found a moment before may just have been replaced, so it is looked up
# again.
keys_to() {
  local name="$1"; shift
  for _ in $(seq 1 "$(kx_polls 20)"); do
    local win
    win=$(find_window "$name") || return 1
    if [ -n "$win" ] && kx_take_focus "$win"; then
      xdotool key "$@"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
# Waits until the log has more than $1 lines matching $2.
wait_log() {
  for _ in $(seq 1 "$(kx_polls 200)"); do
    [ "$(grep -c -- "$2" "$log" 2>/dev/null || true)" -gt "$1" ] && return 0
    sleep 0.05
  done
  fail "the log never showed '$2'"
}
count_log() { grep -c -- "$1" "$log" 2>/dev/null || true; }
# Waits until no visible window has the name.
wait_gone() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the '$1' window did not close"
}

# A fresh settings folder: the device list opens first; closed, it leaves
# the question, answered with the dummy machine; then the quick help comes.
find_window '^Devices$' >/dev/null || fail "no device list appeared"
keys_to '^Devices$' Escape || fail "the device list took no keys"
keys_to 'Device Setup Required' Tab space || fail "no 'Device Setup Required' question"
w=$(find_window 'No Machine') || fail "the window does not show the dummy machine"
[ -n "$w" ] || fail "the window does not show the dummy machine"
keys_to 'Help and Notes' Escape || fail "no quick help"
wait_gone 'Help and Notes'

# Screen pixel of the page point ($1, $2) mm, from the last "Canvas view"
# line and the window's place.
to_screen() {
  local view
  view=$(grep 'Canvas view:' "$log" | tail -1)
  [ -n "$view" ] || fail "the log has no 'Canvas view' line"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  awk -v X="$X" -v Y="$Y" -v px="$1" -v py="$2" -v line="$view" 'BEGIN {
    n = split(line, f, " ")
    for (i = 1; i < n; ++i) v[f[i]] = f[i + 1]
    printf "%d %d\n", X + v["left"] + v["sx"] * px + v["dx"] + 0.5, Y + v["top"] + v["sy"] * py + v["dy"] + 0.5
  }'
}
# The page point among the arguments (x y pairs) that shows highest and
# furthest right, or lowest and furthest left with "low".
pick_corner() {
  local want="$1"; shift
  local best="" bestScore=""
  while [ "$#" -ge 2 ]; do
    read -r sx sy < <(to_screen "$1" "$2")
    local score=$((sx - sy))
    [ "$want" = low ] && score=$((sy - sx))
    if [ -z "$bestScore" ] || [ "$score" -gt "$bestScore" ]; then best="$sx $sy"; bestScore=$score; fi
    shift 2
  done
  echo "$best"
}
# Makes sure the canvas has been painted since the last change and returns
# once it has (a new frame repaints even when the view did not move).
settle() {
  xdotool mousemove_relative 1 0
  xdotool mousemove_relative -- -1 0
  kx_pause 0.3
}

kx_focus "$w"
wait_log 0 'Canvas view:'

# --- Round Corners on the rectangle's upper right corner (80, 75 or 45).
kx_focus "$w"
xdotool key ctrl+a
kx_pause 0.3
tools=$(count_log 'Created Tool: "\?Fillet')
xdotool key ctrl+shift+F5
wait_log "$tools" 'Created Tool: "\?Fillet'
settle
read -r cx cy < <(pick_corner high 80 45 80 75)
name_before=$(xdotool getwindowname "$w")
xdotool mousemove "$cx" "$cy"
kx_pause 0.2
xdotool mousemove_relative 1 1
xdotool mousemove_relative -- -1 -1
kx_pause 0.3
xdotool click 1
modified=""
for _ in $(seq 1 "$(kx_polls 100)"); do
  name=$(xdotool getwindowname "$w")
  case "$name" in *" *"*) modified=1; break ;; esac
  sleep 0.05
done
[ -n "$modified" ] || fail "the corner click changed nothing (window name '$name', before '$name_before')"
kx_pause 0.5
import -window root "$out/xcanvastools-fillet.png"

# --- Deform Selection over both shapes (bounds 40..135 x 45..75), the
# upper right point dragged up and right.
xdotool key Escape
kx_pause 0.3
xdotool key ctrl+a
kx_pause 0.3
tools=$(count_log 'Created Tool: "\?Deform')
xdotool key ctrl+shift+F6
wait_log "$tools" 'Created Tool: "\?Deform'
settle
read -r px py < <(pick_corner high 135 45 135 75)
xdotool mousemove "$px" "$py" mousedown 1
for i in 1 2 3 4 5 6; do
  xdotool mousemove $((px + i * 10)) $((py - i * 8))
  kx_pause 0.1
done
xdotool mouseup 1
kx_pause 0.5
import -window root "$out/xcanvastools-deform.png"

# --- Start Points (the deform step is pushed as that tool ends) and a
# Shift-click on the rectangle's lower left corner, which the deform kept.
tools=$(count_log 'Created Tool: "\?StartPoints')
xdotool key ctrl+shift+F7
wait_log "$tools" 'Created Tool: "\?StartPoints'
settle
read -r vx vy < <(pick_corner low 40 45 40 75)
xdotool mousemove "$vx" "$vy"
kx_pause 0.2
xdotool keydown shift click 1 keyup shift
kx_pause 0.5
import -window root "$out/xcanvastools-start.png"

# Closing asks to save the changed design; Save writes the project.
keys_to 'No Machine' ctrl+q || fail "the window took no keys"
find_window 'Save Project' >/dev/null || fail "no save question"
keys_to 'Save Project' alt+s || fail "the save question took no keys"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"

python3 - "$work/s.kstx2" <<'EOF' || fail "the saved project does not hold the edits"
import sys, xml.etree.ElementTree as ET
shapes = ET.parse(sys.argv[1]).getroot().findall(".//Shape")
types = [s.get("Type") for s in shapes]
print("xcanvastools: saved shapes", types, [s.get("StartV") for s in shapes])
assert "Rect" not in types, "the rounded rectangle is still a rectangle"
assert any(s.get("StartV") not in (None, "-1") for s in shapes), "no start vertex was saved"
EOF
echo "xcanvastools: ok"
