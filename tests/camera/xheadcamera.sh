#!/usr/bin/env bash
# Runs the real program on a virtual X server with the fake camera back-end
# showing a picture of the head camera's grid target, for a device whose
# camera is remembered ("LastCamera"). Calibrate Camera Alignment (the
# camera dock's menu), then the mounting chooser's head-mounted button, opens
# the head-mounted alignment; its first page is
# photographed, Next goes to the camera page, the camera is chosen, and
# double-clicks on the target's centre and crossings lead to step 6 with
# its four corner markers, photographed too. The log must show the step-6
# measurement ("camScale:"). Leaves xheadcamera-page0.png and
# xheadcamera-step6.png in the current folder (KX_XCAMERA_SHOTS to change
# it).
# Usage: xheadcamera.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/xcamerawindow.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$(realpath "$2")"
shots="${KX_XCAMERA_SHOTS:-$PWD}"

fail() {
  echo "xheadcamera: $*" >&2
  import -window root "$shots/xheadcamera-failed.png" 2>/dev/null || true
  [ -n "${log:-}" ] && tail -40 "$log" >&2
  kx_stacks "${pid:-}"
  exit 1
}

xcam_home

# The target as the head camera sees it: 640 x 480, grid lines 36 pixels
# apart (3.125 mm at 11.52 px/mm) about the centre, rings, and the labels.
mkdir -p "$HOME/camera"
draw=()
for i in $(seq -7 7); do
  x=$((320 + i * 36)); y=$((240 + i * 36))
  draw+=(-draw "line $x,$((240 - 288)) $x,$((240 + 288))" -draw "line $((320 - 288)),$y $((320 + 288)),$y")
done
for r in 1 2 3 4 5 6 7 8; do
  draw+=(-draw "circle 320,240 $((320 + r * 36)),240")
done
convert -size 640x480 xc:'#d8c8a8' -stroke '#402010' -strokewidth 2 -fill none "${draw[@]}" \
  -stroke none -fill '#402010' -pointsize 22 \
  -draw "text 312,230 '0'" -draw "text 350,230 '1'" -draw "text 314,284 '2'" \
  "$HOME/camera/target.png" || fail "no target picture made"
export KX_CAMERA_BACKEND="fake:$HOME/camera"

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "DeviceList": [
    {"Name": "GRBL", "Type": "Serial", "DisplayName": "Head", "Width": 600, "Height": 400,
     "LastCamera": "fake:camera0", "Settings": {}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON

xcam_start

# The camera dock is a tab beside "Cuts / Layers" at the right: its tab to
# the front, then its menu (a right click on its empty lower part); Up from
# the top comes round to its last entry, Calibrate Camera Alignment.
# Clicks and keys are taken in the order they are given; keys given while a
# menu is open go to the menu.
xdotool mousemove --window "$w" 1548 441 click 1
shown=$(kx_windows "$pid")
xdotool mousemove --window "$w" "${KX_DOCK_X:-1450}" "${KX_DOCK_Y:-330}" click 3
menu=$(kx_wait_new_window "$pid" "$shown") || fail "the dock's menu did not open"
[ -n "${KX_XHEAD_MENU_SHOT:-}" ] && kx_settled_shot "$menu" "$shots/xheadcamera-menu.png"
xdotool key Up Return
# The mounting chooser: the head-mounted camera is its second button.
t=$(kx_find_window '^Choose your camera mounting position$' 200) ||
  fail "no mounting chooser"
kx_focus "$t"
xdotool key Tab space
d=$(kx_find_window '^Head-Mounted Camera Alignment$' 200) ||
  fail "no 'Head-Mounted Camera Alignment' dialog"
kx_settled_shot "$d" "$shots/xheadcamera-page0.png"

# Next (bottom right of the 887 x 545 dialog) to the camera page.
geo=$(xdotool getwindowgeometry --shell "$d")
eval "$geo"
dx=$X; dy=$Y; dw=$WIDTH; dh=$HEIGHT
# Each step is taken when its click is: the clicks queue in order.
click_at() { xdotool mousemove $((dx + $1)) $((dy + $2)) click 1; }
dclick_at() { xdotool mousemove $((dx + $1)) $((dy + $2)) click --repeat 2 --delay 80 1; }
next_x=$((dw - 50)); next_y=$((dh - 22))
click_at $next_x $next_y
# The camera list: open it and take the first camera below "None".
click_at "${KX_COMBO_X:-$((dw - 150))}" "${KX_COMBO_Y:-24}"
xdotool key Down Return
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -q 'NEXT: Enabled (ReadyForCapture)' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'NEXT: Enabled (ReadyForCapture)' "$log" || fail "the camera did not become ready"
# The steps measure on the live picture, whose first frame comes after the
# camera is ready and leaves no line in the log.
kx_pause 1

# The picture view fills the left of the page; its centre shows the
# picture's centre, the target's centre.
vx=${KX_VIEW_X:-290}; vy=${KX_VIEW_Y:-255}; step=${KX_VIEW_STEP:-26}
click_at $next_x $next_y                          # step 1
dclick_at "$vx" "$vy"
click_at $next_x $next_y                          # step 2: crossing 1
dclick_at $((vx + step)) "$vy"
click_at $next_x $next_y                          # step 3: two steps out
dclick_at $((vx + 2 * step)) "$vy"
click_at $next_x $next_y                          # step 4: crossing 2
dclick_at "$vx" $((vy + step))
click_at $next_x $next_y                          # step 5
dclick_at "$vx" $((vy + 2 * step))
click_at $next_x $next_y                          # step 6
for _ in $(seq 1 "$(kx_polls 100)"); do
  grep -q 'camScale:' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'camScale:' "$log" || fail "step 6 did not measure the camera"
echo "xheadcamera: $(grep 'camScale:' "$log" | tail -1)"
# The live picture never stops changing: the picture of the screen is taken
# a short paint's time after the step measured.
kx_pause 0.3
import -window root "$shots/xheadcamera-step6.png"

# Closing the dialog writes nothing; the program ends.
kx_focus "$d"
xdotool key Escape
kx_wait_unmapped "$d" || fail "Escape did not close the dialog"
xcam_quit
echo "xheadcamera: ok"
