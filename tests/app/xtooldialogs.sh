#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) on a copy
# of a six-shape project and saves it once as it was loaded (the baseline).
# Offset: Ctrl+A, Alt+O opens the "Offset" window with its preview; Return,
# Ctrl+S: the saved project holds more shapes than six (the offset result);
# Ctrl+Z, Ctrl+S: the file equals the baseline byte for byte. Grid Array:
# Ctrl+A, the Grid Array action (a key of its own, set in the settings
# folder's hotkeys.json, since the action lives on a tool bar only) opens
# "Create Grid Array"; two columns typed, OK, Ctrl+S: the project holds the
# copies. Circular Array: Ctrl+A, its key, OK with the window's own values,
# Ctrl+S: more shapes again. Copy Along Path, in a second run on the
# project's first path and an ellipse (the command wants two shapes):
# Ctrl+A, its key, the "Copy Along Path" window, OK with its own values,
# Ctrl+S: copies of the path along the ellipse's outline; Ctrl+Z, Ctrl+S:
# the loaded project again, byte for byte. Leaves
# offset.png, copyalong.png, grid.png and circular.png (the windows over the
# design) in the current folder.
# Usage: xtooldialogs.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
out="${KX_XTOOLDIALOGS_DIR:-$PWD}"

fail() { echo "xtooldialogs: $*" >&2; import -window root "$out/xtooldialogs-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# Preferences exist: no first-start quick help over the window.
printf '{ "AutoCheckForUpdates": false }\n' > "$KX_SETTINGSFOLDER/prefs.ini"
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'EOF'
{"actionGrid_Array": "Ctrl+Shift+F8", "actionCircularArray": "Ctrl+Shift+F9", "actionCopy_Along_Path": "Ctrl+Shift+F10"}
EOF
work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/b.kstx2"
project="$work/b.kstx2"

# The number of top-level shapes of a saved project, read by Python's own
# XML reader.
shapes() {
  python3 -c 'import sys, xml.etree.ElementTree as ET; print(len(ET.parse(sys.argv[1]).getroot().findall("Shape")))' "$1"
}
saved_since() { [ "$project" -nt "$1" ]; }
mark="$HOME/mark"
# Sends keys to the window and waits until the project was written anew
# and reads as a whole.
save_with() {
  touch -d '1 minute ago' "$mark" "$project"
  kx_focus "$w" "the keys did not reach the window"
  xdotool key "$@"
  for _ in $(seq 1 "$(kx_polls 200)"); do
    saved_since "$mark" && shapes "$project" >/dev/null 2>&1 && break
    sleep 0.05
  done
  saved_since "$mark" || fail "'$*' did not save"
}
wait_gone() { kx_wait_gone "$1"; }

# Starts the program on $project and waits until the design is loaded and
# the window free of the first start's quick help; sets $w.
start_program() {
  cd "$(dirname "$project")"
  kx_start b "$bin" -d "$project"
  log="$HOME/Documents/KestreluxLog.txt"
  kx_wait_log 'Import: [0-9]* msecs' "the load"
}
# Ctrl+Q, declining to save, and the program ends by itself.
quit_program() {
  kx_focus "$w" "the window did not take the focus for Ctrl+Q"
  xdotool key ctrl+q
  # Either the program ends (nothing unsaved) or it asks first.
  local box=
  for _ in $(seq 1 "$(kx_polls 200)"); do
    kill -0 "$pid" 2>/dev/null || break
    box=$(xdotool search --onlyvisible --name 'Save Project' 2>/dev/null | head -1) || box=
    [ -n "$box" ] && break
    sleep 0.05
  done
  if [ -n "$box" ]; then
    kx_focus "$box"
    xdotool key alt+d
  fi
  kx_wait_end
}

start_program
save_with ctrl+s
baseline="$HOME/baseline.kstx2"
cp "$project" "$baseline"
base=$(shapes "$baseline")
echo "xtooldialogs: $base shapes loaded"

# ---- offset
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a alt+o
o=$(kx_find_window '^Offset$' 200) || fail "no 'Offset' window"
kx_shot "$out/offset.png" "$o"
kx_focus "$o"
xdotool key Return
wait_gone '^Offset$'
save_with ctrl+s
n=$(shapes "$project")
echo "xtooldialogs: $n shapes after the offset"
[ "$n" -gt "$base" ] || fail "the project holds no offset result ($n shapes)"
save_with ctrl+z ctrl+s
cmp -s "$baseline" "$project" || { diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2; fail "after undo the project differs from the one saved before the offset"; }

# ---- grid array, from its tool bar action
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+shift+F8
g=$(kx_find_window '^Create Grid Array$' 200) || fail "no 'Create Grid Array' window"
# The columns box has the focus first, once the window is painted: two
# columns.
kx_settled "$g"
kx_focus "$g"
xdotool key ctrl+a
xdotool type 2
xdotool key Tab
kx_shot "$out/grid.png" "$g"
kx_focus "$g"
xdotool key Return
wait_gone '^Create Grid Array$'
save_with ctrl+s
# The sources and their copies, grouped by default: twice the shapes.
all=$(python3 -c 'import sys, xml.etree.ElementTree as ET; r = ET.parse(sys.argv[1]).getroot(); print(sum(1 for s in r.iter("Shape") if s.get("Type") != "Group"))' "$project")
echo "xtooldialogs: $all shapes after the grid array"
[ "$all" -eq $((2 * base)) ] || fail "the project does not hold the copies ($all shapes)"

# ---- circular array of everything, as its window opens: more copies
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+shift+F9
c=$(kx_find_window '^Circular Array$' 200) || fail "no 'Circular Array' window"
kx_shot "$out/circular.png" "$c"
kx_focus "$c"
xdotool key Return
wait_gone '^Circular Array$'
save_with ctrl+s
around=$(python3 -c 'import sys, xml.etree.ElementTree as ET; r = ET.parse(sys.argv[1]).getroot(); print(sum(1 for s in r.iter("Shape") if s.get("Type") != "Group"))' "$project")
echo "xtooldialogs: $around shapes after the circular array"
[ "$around" -gt "$all" ] || fail "the project holds no circular copies ($around shapes)"

quit_program

# ---- copy along path: the project's first path along its first ellipse
mkdir -p "$work/pair"
python3 - "$fixture" "$work/pair/b.kstx2" <<'PY'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
root = tree.getroot()
shapes = root.findall("Shape")
for s in shapes[1:]:
    if s.get("Type") == "Ellipse":
        keep = s
        break
for s in shapes[1:]:
    if s is not keep:
        root.remove(s)
tree.write(sys.argv[2], encoding="UTF-8", xml_declaration=True)
PY
project="$work/pair/b.kstx2"
rm -f "$log"
start_program
save_with ctrl+s
cp "$project" "$baseline"
base=$(shapes "$baseline")
[ "$base" = 2 ] || fail "the path-and-ellipse project holds $base shapes"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+shift+F10
p=$(kx_find_window '^Copy Along Path$' 200) || fail "no 'Copy Along Path' window"
kx_shot "$out/copyalong.png" "$p"
kx_focus "$p"
xdotool key Return
wait_gone '^Copy Along Path$'
save_with ctrl+s
n=$(shapes "$project")
echo "xtooldialogs: $n shapes after copy along path"
[ "$n" -gt "$base" ] || fail "the project holds no copies along the path ($n shapes)"
save_with ctrl+z ctrl+s
cmp -s "$baseline" "$project" || { diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2; fail "after undo the project differs from the one saved before copy along path"; }

quit_program
echo "xtooldialogs: ok"
