#!/usr/bin/env bash
# Runs the real program on a virtual X server with the fake camera back-end
# serving a bed photo and a device whose camera is aligned
# ("inversePerspective") and remembered ("LastCamera"). The camera dock's
# tab is brought to the front, Alt+C (the main tool bar's Capture Camera
# Image) captures, and the log must show the
# overlay built at the work area's size (300 x 200 mm at 2864 dots per
# metre: 860 x 572 pixels). A picture of the screen is left as
# xcameraoverlay.png in the current folder (KX_XCAMERA_SHOTS to change it).
# Usage: xcameraoverlay.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/xcamerawindow.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$(realpath "$2")"
shots="${KX_XCAMERA_SHOTS:-$PWD}"

fail() { echo "xcameraoverlay: $*" >&2; [ -n "${log:-}" ] && tail -40 "$log" >&2; kx_stacks "${pid:-}"; exit 1; }

xcam_home

# The bed as the camera sees it: 1280 x 960, a colour gradient with a grid
# and a white plate.
mkdir -p "$HOME/camera"
convert -size 960x1280 gradient:steelblue-orange -rotate 90 \
  -stroke black -strokewidth 3 \
  -draw "line 0,240 1280,240" -draw "line 0,480 1280,480" -draw "line 0,720 1280,720" \
  -draw "line 320,0 320,960" -draw "line 640,0 640,960" -draw "line 960,0 960,960" \
  -fill white -draw "rectangle 420,300 700,520" "$HOME/camera/bed.png" || fail "no bed photo made"
export KX_CAMERA_BACKEND="fake:$HOME/camera"

# The camera sees 1280 x 960 pixels; its inverse perspective shrinks the
# picture by 0.75 about the centre, so that it covers the work area.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "DeviceList": [
    {"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 300, "Height": 200,
     "LastCamera": "fake:camera0",
     "Settings": {"cameraSizeX": 1280, "cameraSizeY": 960,
                  "inversePerspective": [0.75, 0, 0, 0, 0.75, 0, 160, 120, 1]}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON

xcam_start
grep -q 'Setting camera to .*fake:camera0' "$log" || fail "the device's camera was not chosen"

# The camera dock is a tab beside "Cuts / Layers" at the right: bring it to
# the front (a click on its tab; the layout of a 1920 x 1080 screen).
xdotool mousemove --window "$w" 1548 441 click 1

# Alt+C once the camera is ready; asked again until the overlay is built.
for i in $(seq 1 "$(kx_polls 40)"); do
  xdotool key alt+c
  for _ in $(seq 1 "$(kx_polls 20)"); do
    grep -q 'cropped size:\|workspace size:' "$log" 2>/dev/null && break 2
    sleep 0.05
  done
done
grep -q 'workspace size: 860 , 572' "$log" || fail "the overlay was not built at the work area's size"
# The dock shows the live picture, which never stops changing: the picture
# of the screen is taken a short paint's time after the overlay was built.
kx_pause 0.3
import -window root "$shots/xcameraoverlay.png" || true

xcam_quit
echo "xcameraoverlay: ok"
