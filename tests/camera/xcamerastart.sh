#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with the
# fake camera back-end (KX_CAMERA_BACKEND=fake:<folder of pictures>) and file
# logging on ("-d"). The log must show the back-end started ("CAP_Init:
# true") before "Camera library initialized"; the window then closes with
# Ctrl+Q and the program ends with 0. A picture of the screen is left as
# xcamerastart.png in the current folder.
# Usage: xcamerastart.sh <kestrelux binary> <folder of pictures>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/xcamerawindow.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1400x900x24" "$0" --inside "$@"
fi
bin="$(realpath "$2")"
pictures="$(realpath "$3")"
shots="${KX_XCAMERA_SHOTS:-$PWD}"

fail() { echo "xcamerastart: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

xcam_home
export KX_CAMERA_BACKEND="fake:$pictures"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{"AutoCheckForUpdates": false}
JSON

cd "$HOME"
"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
log="$HOME/Documents/KestreluxLog.txt"
for _ in $(seq 1 "$(kx_polls 100)"); do
  grep -q 'Camera library initialized' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Camera library initialized' "$log" || fail "the log does not say the camera library was initialized"
init=$(grep -n 'CAP_Init: true' "$log" | head -1 | cut -d: -f1)
done_line=$(grep -n 'Camera library initialized' "$log" | head -1 | cut -d: -f1)
[ -n "$init" ] || fail "the log does not show CAP_Init: true: $(grep -i 'cap\|camera' "$log")"
[ "$init" -lt "$done_line" ] || fail "CAP_Init comes after 'Camera library initialized'"
kx_pause 1
import -window root "$shots/xcamerastart.png" || true

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
for _ in $(seq 1 "$(kx_polls 200)"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Ctrl+Q"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xcamerastart: ok"
