#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with one
# device and checks by keys and the file dialog that no work is lost on the
# way in and out of a project:
# - a project cut short (the first 6420 bytes of the fixture) opens in part
#   with "Project file warnings:"; Ctrl+S then asks "Replace the original
#   file?" instead of writing the part over the whole file: Escape leaves the
#   file as it was, Return (the default) asks for another name, and the
#   project saved there reads back with Python's XML reader while the
#   damaged file is still byte for byte the same;
# - with that project changed (" *"), File > Open of a file that is no
#   project says "Project not opened" and keeps the changed project open;
#   an SVG that cannot be imported, opened the same way after "Discard",
#   gives the changed project back too; neither file is listed among the
#   recent projects, which Python's JSON reader finds in prefs.ini after
#   Ctrl+Q.
# Leaves xdamagedproject.png (the replace question) in the current folder.
# Usage: xdamagedproject.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XDAMAGEDPROJECT_SHOT:-$PWD/xdamagedproject.png}"

fail() { echo "xdamagedproject: $*" >&2; kx_open_windows xdamagedproject; exit 1; }
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/xfiledialog.sh"
kx_x_home

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"AutoCheckForUpdates": false, "DefaultDevice": 0,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300}]}
JSON
work="$HOME/work"
mkdir -p "$work"
cd "$work"
head -c 6420 "$fixture" > cut.kstx2
cp cut.kstx2 cut.orig
printf 'this is no project\n' > notproject.kstx2
printf '<svg xmlns="http://www.w3.org/2000/svg"><path d="M 0 0 L' > broken.svg

# wait_box <title pattern>: the visible box of that name, in $box.
wait_box() {
  box=$(kx_find_window "$1") || fail "no \"$1\" box"
}
# wait_name <pattern>: until the window's name matches (case pattern).
wait_name() {
  local name=
  for _ in $(seq 1 "$(kx_polls 100)"); do
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    # shellcheck disable=SC2254
    case "$name" in $1) return 0 ;; esac
    sleep 0.05
  done
  fail "${2:-the window} is named '$name'"
}
xml_shapes() {
  python3 -c 'import sys, xml.etree.ElementTree as ET; print(len(ET.parse(sys.argv[1]).getroot().findall("Shape")))' "$1"
}

kx_start 'Project file warnings:' "$bin" -d "$work/cut.kstx2"
kx_focus "$w"
xdotool key Return
kx_wait_gone 'Project file warnings:'
w=$(kx_find_window '^cut \* - ') || fail "no window named after the damaged project, marked changed"

# ---- Save of a project read in part -----------------------------------------
kx_focus "$w"
xdotool key ctrl+s
box=
for _ in $(seq 1 "$(kx_polls 100)"); do
  box=$(xdotool search --onlyvisible --name 'Replace the original file?' 2>/dev/null | head -1) || true
  [ -n "$box" ] && break
  cmp -s cut.kstx2 cut.orig || fail "Ctrl+S wrote the part over the damaged file without asking"
  sleep 0.05
done
[ -n "$box" ] || fail "Ctrl+S asked nothing"
kx_shot "$shot" "$box"
kx_focus "$box"
xdotool key Escape
kx_wait_gone 'Replace the original file?'
cmp -s cut.kstx2 cut.orig || fail "Cancel still wrote the file"
wait_name 'cut \* - *' "after Cancel the window"

kx_focus "$w"
xdotool key ctrl+s
wait_box 'Replace the original file?'
kx_focus "$box"
xdotool key Return
# Gone before the dialog is looked for: a search that meets a window while
# it goes away ends with an X error.
kx_wait_gone 'Replace the original file?'
answer_dialog 'Save Project' "$work/rescued.kstx2"
wait_name 'rescued - *' "after Save As the window"
cmp -s cut.kstx2 cut.orig || fail "saving under another name changed the damaged file"
shapes=$(xml_shapes rescued.kstx2) || fail "rescued.kstx2 is not well-formed XML"
[ "$shapes" -ge 3 ] && [ "$shapes" -lt 6 ] || fail "rescued.kstx2 holds $shapes shapes, not the part read"
# Saved whole now: a plain Save asks nothing more.
echo "xdamagedproject: the part read ($shapes shapes) saved under another name; the damaged file untouched"

# ---- a change, then files that do not open --------------------------------------
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove $((X + 145)) $((Y + 160)) mousedown 1
xdotool mousemove $((X + 600)) $((Y + 500))
xdotool mousemove $((X + 1100)) $((Y + 800)) mouseup 1
kx_settled
kx_focus "$w"
xdotool key Right
wait_name 'rescued \* - *' "after the move the window"

# No project at all: refused before anything is closed.
kx_focus "$w"
xdotool key ctrl+o
answer_dialog 'Open Project' "$work/notproject.kstx2"
wait_box 'Project not opened|Save Project?'
case "$(xdotool getwindowname "$box")" in
  'Save Project?')
    # What the user who trusts the program answers.
    kx_focus "$box"
    xdotool key alt+d
    wait_box 'Project not opened' ;;
esac
kx_focus "$box"
xdotool key Return
kx_wait_gone 'Project not opened'
wait_name 'rescued \* - *' "after a refused file the window"

# A file that opens but imports nothing: the closed project comes back.
kx_focus "$w"
xdotool key ctrl+o
answer_dialog 'Open Project' "$work/broken.svg"
wait_box 'Save Project?'
kx_focus "$box"
xdotool key alt+d
kx_wait_gone 'Save Project?'
# The import says why it read nothing, in a box or two. Until the first one
# is there the window may still bear the old name (the program has not come
# to the import yet): the wait for the name to come back starts after it.
wait_box 'Error parsing SVG'
# Meanwhile the document is a new one, named as untitled.
wait_name '<untitled> - Bench*' "while the import's box is open the window"
for _ in $(seq 1 "$(kx_polls 100)"); do
  name=$(xdotool getwindowname "$w" 2>/dev/null || true)
  case "$name" in 'rescued * - '*) break ;; esac
  for v in $(xdotool search --onlyvisible --class kestrelux 2>/dev/null); do
    [ "$v" = "$w" ] && continue
    kx_take_focus "$v" && xdotool key Return || true
  done
  sleep 0.1
done
wait_name 'rescued \* - *' "after an import that read nothing the window"
echo "xdamagedproject: the changed project stayed open through two files that did not open"

kx_focus "$w"
xdotool key ctrl+q
wait_box 'Save Project?'
kx_focus "$box"
xdotool key alt+d
kx_wait_end "after Ctrl+Q and Discard"
python3 - "$KX_SETTINGSFOLDER/prefs.ini" "$work" <<'PY' || fail "the recent projects are wrong"
import json, sys
recent = json.load(open(sys.argv[1], encoding="utf-8")).get("RecentFiles", [])
work = sys.argv[2]
for refused in ("notproject.kstx2", "broken.svg"):
    if work + "/" + refused in recent:
        sys.exit("refused file listed as recent: %s" % refused)
if recent[:2] != [work + "/rescued.kstx2", work + "/cut.kstx2"]:
    sys.exit("recent projects: %r" % recent)
PY
cmp -s cut.kstx2 cut.orig || fail "the damaged file changed"
echo "xdamagedproject: ok"
