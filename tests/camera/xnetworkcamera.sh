#!/usr/bin/env bash
# Runs the real program on a virtual X server beside a network camera on
# 127.0.0.1 (xnetcamera.py: "/config", the live picture and stills over
# HTTP, announcements by datagram), on ports of this check's own. The camera
# dock must list "KX IP Camera @ 127.0.0.1" and show its live picture; the
# lens wizard ("Calibrate Camera Lens") opens on it and goes to its capture
# page; the dock's "Export Camera Settings" writes a ".kxcm" that
# python3 -m json.tool reads and that holds exactly the device's camera
# keys. Pictures of the screen are left as xnetworkcamera_dock.png and
# xnetworkcamera_wizard.png in the current folder (KX_XCAMERA_SHOTS to
# change it).
# Usage: xnetworkcamera.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/xcamerawindow.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
shots="${KX_XCAMERA_SHOTS:-$PWD}"

fail() { echo "xnetworkcamera: $*" >&2; import -window root "$shots/xnetworkcamera_fail.png" 2>/dev/null || true; [ -n "${log:-}" ] && tail -40 "$log" >&2; kx_stacks "${pid:-}"; exit 1; }

xcam_home
cam=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$cam" ] && kill "$cam" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

# Two free ports on the loopback: HTTP and announcements.
read -r http_port udp_port < <(python3 -c '
import socket
t = socket.socket(); t.bind(("127.0.0.1", 0))
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0))
print(t.getsockname()[1], u.getsockname()[1])')
export KX_NETCAM_HTTP_PORT="$http_port" KX_NETCAM_DISCOVERY_PORT="$udp_port"
# No capture devices: the network camera is the only one.
mkdir -p "$HOME/nocamera"
export KX_CAMERA_BACKEND="fake:$HOME/nocamera"

convert -size 320x240 gradient:steelblue-orange -fill white -draw "rectangle 100,80 220,160" "$HOME/live.jpg"
convert -size 640x480 gradient: "$HOME/still.jpg"
python3 "$here/xnetcamera.py" "$http_port" "$udp_port" "$HOME/live.jpg" "$HOME/still.jpg" "$HOME/requests.txt" &
cam=$!

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "DeviceList": [
    {"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 300, "Height": 200,
     "Settings": {"cameraSizeX": 1920, "cameraSizeY": 1080, "cameraIsFisheye": false,
                  "cameraMatrix": [1500, 0, 0, 0, 1500, 0, 960, 540, 1],
                  "distortionMatrix": [0.1, -0.05, 0, 0, 0.01],
                  "inversePerspective": [1, 0, 0, 0, 1, 0, 0, 0, 1], "mapScale": 1.25,
                  "backgroundAdjust": [0, 0, 0, 0]}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON

xcam_start

# Lines of the log that say a camera was opened.
selected() { grep -c 'Select .* Camera' "$log" 2>/dev/null || true; }

# The camera dock is a tab beside "Cuts / Layers" at the right.
screen=$(kx_picture_sum root)
xdotool mousemove --window "$w" 1548 441 click 1
kx_wait_settled root "$screen" >/dev/null || fail "the camera dock did not come up"

# The camera list is filled when it opens: open it until the announced
# camera is there, then take the next entry down (the capture devices come
# before the network cameras). An entry that opens a camera says so in the
# log; one that was already chosen opens nothing, and the next round takes
# the one below it.
for _ in $(seq 1 "$(kx_polls 20)"); do
  opened=$(selected)
  screen=$(kx_picture_sum root)
  xdotool mousemove --window "$w" "${KX_COMBO_X:-1560}" "${KX_COMBO_Y:-158}" click 1
  kx_wait_settled root "$screen" >/dev/null || fail "the camera list did not open"
  xdotool key Down Return
  for _ in $(seq 1 "$(kx_polls 20)"); do
    [ "$(selected)" -gt "$opened" ] && break
    sleep 0.05
  done
  grep -q 'Select KXUDP Camera' "$log" && break
done
grep -q 'Select KXUDP Camera' "$log" || fail "the network camera was not opened"
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ "$(grep -c '^/streamJpg/2$' "$HOME/requests.txt" 2>/dev/null)" -ge 3 ] && break
  sleep 0.05
done
grep -q '^/config$' "$HOME/requests.txt" || fail "the camera's configuration was not asked for"
[ "$(grep -c '^/streamJpg/2$' "$HOME/requests.txt")" -ge 3 ] || fail "the live picture does not run"
grep -q '1920x1080@30' "$log" || fail "the configuration was not read"
kx_settled_shot root "$shots/xnetworkcamera_dock.png" || true

# Export Camera Settings from the dock's menu: a right click on the dock,
# then its second entry (after Camera Selection Help).
rm -f "$HOME/out.kxcm"
screen=$(kx_picture_sum root)
xdotool mousemove --window "$w" "${KX_DOCK_X:-1483}" "${KX_DOCK_Y:-344}" click 3
kx_wait_settled root "$screen" >/dev/null || fail "the dock's menu did not open"
xdotool key Down Down Return
d=$(kx_find_window 'Export Camera Data' 200) || fail "no export dialog"
kx_wait_settled "$d" >/dev/null || fail "the export dialog was never painted"
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 20 "$HOME/out"
# The name box's completer may still be looking at the folder.
kx_wait_settled "$d" >/dev/null || true
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$HOME/out.kxcm" ] && break
  sleep 0.05
done
[ -s "$HOME/out.kxcm" ] || fail "out.kxcm was not written"
python3 -m json.tool "$HOME/out.kxcm" >/dev/null || fail "out.kxcm is not JSON"
keys=$(python3 -c 'import json,sys; print(",".join(sorted(json.load(open(sys.argv[1])))))' "$HOME/out.kxcm")
[ "$keys" = "cameraIsFisheye,cameraMatrix,cameraSizeX,cameraSizeY,distortionMatrix,inversePerspective,mapScale" ] \
  || fail "out.kxcm holds the keys $keys"
grep -q $'\r$' "$HOME/out.kxcm" || fail "out.kxcm does not end its lines with CR LF"

# Calibrate Camera Lens from the same menu (Camera Selection Help, Export,
# Import, then it); the wizard opens on the dock's camera.
kx_focus "$w"
opened=$(grep -c 'Select KXUDP Camera' "$log")
screen=$(kx_picture_sum root)
xdotool mousemove --window "$w" "${KX_DOCK_X:-1483}" "${KX_DOCK_Y:-344}" click 3
kx_wait_settled root "$screen" >/dev/null || fail "the dock's menu did not open"
xdotool key Down Down Down Down Return
wz=$(kx_find_window 'Lens Calibration Wizard' 200) || fail "no lens wizard"
# The wizard opens the dock's camera for itself.
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ "$(grep -c 'Select KXUDP Camera' "$log")" -gt "$opened" ] && break
  sleep 0.05
done
[ "$(grep -c 'Select KXUDP Camera' "$log")" -gt "$opened" ] || fail "the lens wizard did not open the network camera"
page=$(kx_wait_settled "$wz") || fail "the lens wizard was never painted"
kx_focus "$wz"
# Next (the default button) goes to the capture page.
xdotool key Return
kx_wait_settled "$wz" "$page" >/dev/null || fail "Next did not turn the lens wizard's page"
import -window root "$shots/xnetworkcamera_wizard.png" || true
kx_focus "$wz"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Lens Calibration Wizard' >/dev/null 2>&1 || break
  sleep 0.05
done

xcam_quit
echo "xnetworkcamera: ok"
