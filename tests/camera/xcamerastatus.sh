#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with the
# pretend camera back-end pointed at a folder that does not exist
# (KX_CAMERA_BACKEND=fake:<missing folder>): a machine without a camera.
# The camera panel must say "No camera found" (its status line is logged
# with "-d" as "Camera panel: ..."); the window then closes with Ctrl+Q and
# the program ends with 0. A picture of the screen is left as
# xcamerastatus.png in the current folder.
# Usage: xcamerastatus.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/xcamerawindow.sh"

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --inside "$@"
fi
bin="$(realpath "$2")"
shots="${KX_XCAMERA_SHOTS:-$PWD}"

fail() { echo "xcamerastatus: $*" >&2; [ -n "${log:-}" ] && tail -40 "$log" >&2; kx_stacks "${pid:-}"; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-system-bus"
export KX_CAMERA_BACKEND="fake:$HOME/no-such-camera-folder"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
export KX_SETTINGSFOLDER="$HOME/settings"
mkdir -p "$KX_SETTINGSFOLDER"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{"AutoCheckForUpdates": false}
JSON

xcam_start
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -q 'Camera panel: No camera found' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Camera panel: No camera found' "$log" || fail "the camera panel does not say that no camera was found"
kx_pause 1
import -window root "$shots/xcamerastatus.png" || true

xcam_quit
echo "xcamerastatus: ok"
