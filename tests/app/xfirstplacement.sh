#!/usr/bin/env bash
# A first start of the real program (no preferences at all) on a virtual X
# server of 1366 x 768 pixels (no window manager): the window, status bar
# included, must lie wholly on the screen once it has settled. Leaves
# xfirstplacement.png.
# Usage: xfirstplacement.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1366x768x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xfirstplacement: $*" >&2; import -window root "$out/xfirstplacement-failed.png" 2>/dev/null || true; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export KX_SETTINGSFOLDER="$HOME/settings"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

"$bin" -d &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
# The dock layout settles once the event loop has turned with the window
# shown; the geometry is read when it no longer changes.
last=""
for _ in $(seq 1 "$(kx_polls 100)"); do
  kx_pause 0.2
  geo=$(xdotool getwindowgeometry --shell "$w" | tr '\n' ' ')
  [ "$geo" = "$last" ] && break
  last="$geo"
done
eval "$(xdotool getwindowgeometry --shell "$w")"
import -window root "$out/xfirstplacement.png"
echo "xfirstplacement: window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] || fail "the window starts off the screen at $X,$Y"
[ $((X + WIDTH)) -le 1366 ] || fail "the window reaches x = $((X + WIDTH)), past the screen's 1366"
[ $((Y + HEIGHT)) -le 768 ] || fail "the window reaches y = $((Y + HEIGHT)), past the screen's 768: the status bar is off the screen"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "xfirstplacement: ok"
