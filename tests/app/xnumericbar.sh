#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) on a copy
# of a project of two 40 mm squares (100 x 40 mm together, centred on 70, 40),
# selects both with Ctrl+A and types into each box of the numeric edit bar
# with X events only: a click on the box, Ctrl+A, the value, Return. After
# each value Ctrl+S saves, and the saved project, read back by Python's own
# XML reader, must hold the two squares where the value put them, about the
# centre the bar's anchor shows, the Lock Aspect switch on. Then Ctrl+Z and
# Ctrl+Y (the focus first on the canvas by a middle click, since a box keeps
# Ctrl+Z for its own text): the undone and redone project is saved as
# before. Leaves xnumericbar.png (the bar with the selection).
# Usage: xnumericbar.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
out="$PWD"
shot="$out/xnumericbar.png"

fail() { echo "xnumericbar: $*" >&2; import -window root "$out/xnumericbar-failed.png" 2>/dev/null || true; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/xprojectwindow.sh"
printf '{ "AutoCheckForUpdates": false }\n' > "$KX_SETTINGSFOLDER/prefs.ini"

# The bounds of the two shapes together, by the file's own numbers:
# "x0 y0 x1 y1" rounded to 0.001 mm.
bounds() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
xs, ys = [], []
for shape in root.findall('Shape'):
    m11, m12, m21, m22, dx, dy = (float(v) for v in shape.find('XForm').text.split())
    if shape.get('Type') != 'Rect':
        raise SystemExit('unexpected shape ' + shape.get('Type'))
    hw, hh = float(shape.get('W')) / 2, float(shape.get('H')) / 2
    for x, y in ((-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh)):
        xs.append(x * m11 + y * m21 + dx)
        ys.append(x * m12 + y * m22 + dy)
print(' '.join('%.3f' % (v + 0.0) for v in (min(xs), min(ys), max(xs), max(ys))).replace('-0.000', '0.000'))
EOF
}

# save <expected bounds> <what>: Ctrl+S and the saved project's bounds.
save() { kx_save_until "$1" "$2" bounds; }

kx_start_project "$bin" "$fixture"

save "20.000 20.000 120.000 60.000" "as loaded"

# Where the boxes of the numeric bar lie in this window (its second tool bar
# row, left to right): the entry of each field.
xpos=($((X + 90)) $((Y + 78)));  ypos=($((X + 90)) $((Y + 104)))
wid=($((X + 290)) $((Y + 78)));  hei=($((X + 290)) $((Y + 104)))
sclx=($((X + 420)) $((Y + 78))); scly=($((X + 420)) $((Y + 104)))
rot=($((X + 620)) $((Y + 91)))

# type_into <x> <y> <value>: a click on the box, its text replaced, Return.
type_into() {
  xdotool mousemove --sync "$1" "$2" click 1
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
  xdotool key Return
  kx_pause 0.3
}

kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a
kx_pause 0.5
import -window root "$shot"

# Lock Aspect is on: a width scales both sides about the centre (70, 40).
type_into "${wid[@]}" 200
save "-30.000 0.000 170.000 80.000" "width 200"
type_into "${hei[@]}" 40
save "20.000 20.000 120.000 60.000" "height 40"
type_into "${xpos[@]}" 0
save "-50.000 20.000 50.000 60.000" "x position 0"
type_into "${ypos[@]}" 0
save "-50.000 -20.000 50.000 20.000" "y position 0"
type_into "${sclx[@]}" 50
save "-25.000 -10.000 25.000 10.000" "scale 50 %"
type_into "${scly[@]}" 200
save "-50.000 -20.000 50.000 20.000" "scale 200 %"
type_into "${rot[@]}" 90
save "-20.000 -50.000 20.000 50.000" "rotation 90"

# One undo step each: Ctrl+Z takes the rotation back, Ctrl+Y redoes it.
xdotool mousemove --sync $((X + 900)) $((Y + 600)) click 2
kx_pause 0.3
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+z
save "-50.000 -20.000 50.000 20.000" "undo"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+y
save "-20.000 -50.000 20.000 50.000" "redo with Ctrl+Y"

kx_quit
echo "xnumericbar: ok"
