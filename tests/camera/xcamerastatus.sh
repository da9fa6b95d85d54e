#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with the
# pretend camera back-end pointed at a folder that does not exist
# (KX_CAMERA_BACKEND=fake:<missing folder>): a machine without a camera.
# The start lists no camera: once the window is up the log has no line of
# the camera panel (its status line is logged with "-d" as "Camera panel:
# ..."). A click on the panel's tab shows it, and it must then say "No
# camera found"; the window then closes with Ctrl+Q and
# the program ends with 0. A second run gives the device's camera a folder
# whose picture is not one: the panel must say the pictures were refused.
# Pictures of the screen are left as xcamerastatus.png and
# xcamerastatus-refused.png in the current folder.
# Usage: xcamerastatus.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/xcamerawindow.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$(realpath "$2")"
shots="${KX_XCAMERA_SHOTS:-$PWD}"

fail() { echo "xcamerastatus: $*" >&2; [ -n "${log:-}" ] && tail -40 "$log" >&2; kx_stacks "${pid:-}"; exit 1; }

xcam_home
export KX_CAMERA_BACKEND="fake:$HOME/no-such-camera-folder"
# The device has no camera of its own.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "DeviceList": [
    {"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 300, "Height": 200}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON

xcam_start
# Listing would have logged the panel's "No camera found" while the window
# was built, before its first show completed.
if grep -q 'Camera panel:' "$log"; then
  fail "the cameras were listed before the camera panel was shown"
fi
# The camera panel is a tab beside "Cuts / Layers" at the right: a click on
# its tab (the layout of a 1920 x 1080 screen) brings it to the front.
xdotool mousemove --window "$w" 1548 441 click 1
xcam_wait_log 'Camera panel: No camera found' || fail "the camera panel does not say that no camera was found"
kx_settled_shot "$w" "$shots/xcamerastatus.png" || true

xcam_quit

# A camera whose pictures are not pictures: the panel says they were refused.
mkdir -p "$HOME/camera"
printf '\377\330\377\340 not a JPEG' > "$HOME/camera/frame.jpg"
export KX_CAMERA_BACKEND="fake:$HOME/camera"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "DeviceList": [
    {"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 300, "Height": 200,
     "LastCamera": "fake:camera0"}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON
xcam_start
xcam_wait_log "Camera panel: The camera's pictures were refused" || fail "the camera panel does not say the pictures were refused"
import -window root "$shots/xcamerastatus-refused.png" || true

xcam_quit
echo "xcamerastatus: ok"
