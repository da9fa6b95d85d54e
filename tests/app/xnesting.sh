#!/usr/bin/env bash
# Nest Selected and Resize Slots in the real program on a virtual X server
# (no window manager), both reached by keys given in hotkeys.json, X events
# only.
# Nest Selected: the preferences name a nesting tool's page; a stand-in
# "xdg-open" first in PATH is the browser with the tool in it, scripted: it
# reads the hand-off file KestreluxNest.svg from the Downloads folder and
# writes the parts back 30 mm further right in the file's axes. The check
# answers "Waiting for nesting..." with Return once the tool has written,
# types the returned file's path into "Import Nested SVG", saves with Ctrl+S:
# both squares of the project lie 30 mm further right; Ctrl+Z and Ctrl+S
# bring them back (one undo step).
# Resize Slots: a part with two notches 5 mm deep; the dialog's old size
# typed as 5, the new as 4, OK: the saved part's notches are 4 mm deep.
# Leaves xnesting.png (the resize dialog over the canvas).
# Usage: xnesting.sh <kestrelux binary> <two squares project> <slotted project>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
squares="$3"
slotted="$4"
out="$PWD"

fail() { echo "xnesting: $*" >&2; import -window root "$out/xnesting-failed.png" 2>/dev/null || true; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/xprojectwindow.sh"
mkdir -p "$HOME/bin"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{ "AutoCheckForUpdates": false, "NestingToolUrl": "http://127.0.0.1:9/nest" }
JSON
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{ "actionNest_Selected": "Ctrl+Alt+Shift+N", "actionResize_Slots": "Ctrl+Alt+Shift+R" }
JSON
# The scripted nesting tool, opened as the browser would open its page.
nested="$HOME/nested.svg"
cat > "$HOME/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >> "$HOME/opened.txt"
exec python3 - "$HOME/Downloads/KestreluxNest.svg" "$nested" <<'EOF'
import re, sys
svg = open(sys.argv[1], encoding='utf-8').read()
start = re.search(r'<svg[^>]*>', svg).end()
end = svg.rindex('</svg>')
moved = svg[:start] + '<g transform="translate(30,0)">' + svg[start:end] + '</g>' + svg[end:]
open(sys.argv[2] + '.part', 'w', encoding='utf-8').write(moved)
import os
os.rename(sys.argv[2] + '.part', sys.argv[2])
EOF
SH
chmod +x "$HOME/bin/xdg-open"
export PATH="$HOME/bin:$PATH"

# The corners of every shape of a saved project, "x0 y0 x1 y1" of all of them
# together; with "ys" the sorted distinct y values of the path vertices.
measure() {
  python3 - "$1" "$2" <<'EOF'
import re, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[2]).getroot()
xs, ys = [], []
for shape in root.findall('Shape'):
    m11, m12, m21, m22, dx, dy = (float(v) for v in shape.find('XForm').text.split())
    if shape.get('Type') == 'Rect':
        hw, hh = float(shape.get('W')) / 2, float(shape.get('H')) / 2
        pts = ((-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh))
    else:
        pts = [(float(x), float(y)) for x, y in re.findall(r'V(-?[\d.eE+-]+) (-?[\d.eE+-]+)', shape.find('VertList').text)]
    for x, y in pts:
        xs.append(x * m11 + y * m21 + dx)
        ys.append(x * m12 + y * m22 + dy)
if sys.argv[1] == 'ys':
    print(' '.join('%.3f' % v for v in sorted(set(round(y, 3) for y in ys))))
else:
    print(' '.join('%.3f' % (v + 0.0) for v in (min(xs), min(ys), max(xs), max(ys))))
EOF
}

# save <what to measure> <expected> <label>
save() { kx_save_until "$2" "$3" measure "$1"; }

# ---- Nest Selected ----
kx_start_project "$bin" "$squares"
save box "20.000 20.000 120.000 60.000" "as loaded"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+alt+shift+n
wait_box=$(kx_find_window '^Waiting for nesting' 200) \
  || fail "Nest Selected did not wait for the nesting"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$nested" ] && break
  sleep 0.05
done
[ -s "$nested" ] || fail "the nesting tool wrote nothing (opened: $(cat "$HOME/opened.txt" 2>/dev/null))"
grep -qx 'http://127.0.0.1:9/nest' "$HOME/opened.txt" || fail "the tool's page was not opened"
kx_focus "$wait_box"
xdotool key Return
d=$(kx_find_window '^Import Nested SVG' 200) \
  || fail "no 'Import Nested SVG' dialog"
# Painted and still (its file list filled) before the keys; the keys that
# follow keep their order in the one queue of X events.
kx_settled "$d"
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 20 "$nested"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Import Nested SVG' >/dev/null 2>&1 || break
  sleep 0.05
done
save box "50.000 20.000 150.000 60.000" "nested"
[ ! -e "$HOME/Downloads/KestreluxNest.svg" ] || fail "the hand-off file was left behind"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+z
save box "20.000 20.000 120.000 60.000" "nesting undone"
kx_quit

# ---- Resize Slots ----
kx_start_project "$bin" "$slotted"
save ys "20.000 25.000 50.000" "as loaded"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+alt+shift+r
d=$(kx_find_window '^Resize Slots$' 200) \
  || fail "Resize Slots did not open its dialog"
kx_settled "$d"
# The dialog's first box (old thickness) has the focus; Tab goes on to the
# new thickness.
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 30 "5"
xdotool key Tab ctrl+a
xdotool type --delay 30 "4"
xdotool key Tab
kx_pause 1
import -window root "$out/xnesting.png"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Resize Slots$' >/dev/null 2>&1 || break
  sleep 0.05
done
save ys "20.000 24.000 50.000" "slots resized"
kx_quit
echo "xnesting: ok"
