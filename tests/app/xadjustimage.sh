#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) on a
# picture made here (a shaded photo-like PNG, 400 x 300): the program opens
# it as a design. Ctrl+A selects it, Alt+I opens "Adjust Image"; once both
# views are filled (screenshot xadjustimage-open.png) the contrast slider is
# dragged to the right with the mouse (screenshot xadjustimage-drag.png) and
# Return accepts the dialog. Ctrl+S then saves the design beside the picture:
# the saved bitmap holds the new, positive contrast. The screenshots are for
# a person to look at; the script checks the saved file.
# Usage: xadjustimage.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shotdir="${KX_XADJUSTIMAGE_SHOTS:-$PWD}"

fail() { echo "xadjustimage: $*" >&2; import -window root "$shotdir/xadjustimage-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# No settings folder of its own: the program's default one under this home.
unset KX_SETTINGSFOLDER KX_SPLASH_MINIMUM_MS
# Preferences exist: no first-start quick help over the window.
mkdir -p "$HOME/.config/Kestrelux"
printf '{ "AutoCheckForUpdates": false }\n' > "$HOME/.config/Kestrelux/prefs.ini"

work="$HOME/work"
mkdir -p "$work"
photo="$work/photo.png"
# Shading with a dark disc and a light bar: tone changes show in the output.
convert -size 400x300 radial-gradient:white-gray20 \
  -fill gray10 -draw "circle 130,150 130,80" -fill gray90 -draw "rectangle 240,60 360,120" \
  -colorspace Gray -density 100 -units PixelsPerInch "$photo" || fail "convert could not make the picture"

cd "$work"
kx_start '^photo' "$bin" "$photo"
# Ctrl+A selects the picture once it is shown.
kx_settled

kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a alt+i
d=$(kx_find_window '^Adjust Image$' 200) || fail "the Adjust Image dialog did not open"
[ -n "$d" ] || fail "the Adjust Image dialog did not open"
# The views fill 10 ms after the first show: the picture once they stand
# still.
kx_shot "$shotdir/xadjustimage-open.png" "$d"

# The contrast slider: the first slider row of the "Image Settings" group,
# at its centre (value 0) while the dialog has its default 968 x 674 size.
eval "$(xdotool getwindowgeometry --shell "$d")"
echo "xadjustimage: dialog at $X,$Y, $WIDTH x $HEIGHT"
[ "$WIDTH" = 968 ] && [ "$HEIGHT" = 674 ] || fail "the dialog is $WIDTH x $HEIGHT, not its default size"
sx=$((X + ${KX_CONTRAST_X:-547})); sy=$((Y + ${KX_CONTRAST_Y:-565}))
before=$(kx_picture "$d")
xdotool mousemove --sync "$sx" "$sy" mousedown 1
for step in 10 20 30 40 50 60 70 80; do
  xdotool mousemove --sync $((sx + step)) "$sy"
  sleep 0.05
done
xdotool mouseup 1
kx_wait_change "$before" "the drag changed nothing in the dialog" "$d"
import -window root "$shotdir/xadjustimage-drag.png"

kx_focus "$d"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Adjust Image$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Adjust Image$' >/dev/null 2>&1 && fail "Return did not close the dialog"

project="$work/photo.kstx2"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$project" ] && break
  sleep 0.05
done
[ -s "$project" ] || fail "Ctrl+S did not save the design beside the picture"
contrast=$(python3 - "$project" <<'EOF2'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
bitmaps = [s for s in root.iter('Shape') if s.get('Type') == 'Bitmap']
print(bitmaps[0].get('Contrast') if bitmaps else 'none')
EOF2
)
echo "xadjustimage: saved contrast $contrast"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.05 else 1)" "$contrast" 2>/dev/null \
  || fail "the saved bitmap's contrast is $contrast, not the dragged one"

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xadjustimage: ok"
