#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project named on the command line (a rectangle and a circle,
# data/rectcircle.kstx2), then: Round Corners from its tool bar button and a
# click on the rectangle's upper right corner, twice (the first click selects
# the rectangle, the second rounds the corner: xcanvastools-fillet.png);
# both shapes caught by a band and Deform Selection from the Tools menu with
# its upper right point dragged up and right (xcanvastools-deform.png); Start
# Points from its tool bar button and a Shift-click on the rectangle's lower
# left corner (xcanvastools-start.png: a blue arrow there, grey arrows at the
# other shapes' default starts). The screenshots are left in the current
# folder for a person to look at; the X cursor is not part of them.
# Usage: xcanvastools.sh <kestrelux binary> <project file>
# The positions are screen pixels of a 1920 x 1080 screen after the zoom
# below; the defaults were read off the screenshots.
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
out="$PWD"

fail() { echo "xcanvastools: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/s.kstx2"
cd "$work"

"$bin" --forcenew "$PWD/s.kstx2" &
pid=$!
w=
for _ in $(seq 1 "$(kx_polls 600)"); do
  for c in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$c")"
    [ "$WIDTH" -ge 1200 ] && w=$c
  done
  [ -n "$w" ] && break
  sleep 0.1
done
[ -n "$w" ] || { import -window root "$out/xcanvastools-start.png"; fail "the project's window did not appear"; }
kx_pause 1
# The first run's windows, one after the other: the device list is closed,
# the device question answered with a dummy machine, the quick help closed.
for _ in 1 2 3 4; do
  for c in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    [ "$c" = "$w" ] && continue
    name=$(xdotool getwindowname "$c" 2>/dev/null || true)
    echo "xcanvastools: answering '$name'"
    case "$name" in
      "Device Setup Required"*) xdotool mousemove "${KX_DUMMY_X:-949}" "${KX_DUMMY_Y:-525}" click 1 || true ;;
      *) xdotool windowfocus --sync "$c" key Escape || true ;;
    esac
  done
  kx_pause 1
done
eval "$(xdotool getwindowgeometry --shell "$w")"
# The dummy machine's bed fills the view already; a wheel zoom is only for
# other screens.
if [ "${KX_ZOOM_CLICKS:-0}" -gt 0 ]; then
  xdotool mousemove $((X + ${KX_ZOOM_X:-612})) $((Y + ${KX_ZOOM_Y:-472}))
  xdotool click --repeat "$KX_ZOOM_CLICKS" --delay 20 5
  kx_pause 0.5
fi
xdotool windowfocus --sync "$w"

# Round Corners; its radius box shows and the canvas moves right a little.
xdotool mousemove "${KX_FILLET_BUTTON_X:-119}" "${KX_FILLET_BUTTON_Y:-841}" click 1
kx_pause 0.5
for _ in 1 2; do
  xdotool mousemove "${KX_CORNER_X:-566}" "${KX_CORNER_Y:-634}"
  kx_pause 0.2
  xdotool mousemove_relative 1 1
  kx_pause 0.3
  xdotool click 1
  kx_pause 0.5
done
import -window root "$out/xcanvastools-fillet.png"

# Back to the selection tool, a band around both shapes, Deform Selection.
xdotool key Escape
kx_pause 0.5
bx=${KX_BAND_X:-378}; by=${KX_BAND_Y:-601}
xdotool mousemove "$bx" "$by" mousedown 1
for i in 1 2 3 4 5; do
  xdotool mousemove $((bx + i * 77)) $((by + i * 34))
  kx_pause 0.1
done
xdotool mouseup 1
kx_pause 0.5
xdotool mousemove "${KX_TOOLS_MENU_X:-200}" "${KX_TOOLS_MENU_Y:-88}" click 1
kx_pause 0.5
xdotool mousemove "${KX_DEFORM_ITEM_X:-302}" "${KX_DEFORM_ITEM_Y:-738}" click 1
kx_pause 0.5
px=${KX_POINT_X:-728}; py=${KX_POINT_Y:-635}
xdotool mousemove "$px" "$py" mousedown 1
for i in 1 2 3 4 5 6; do
  xdotool mousemove $((px + i * 10)) $((py - i * 8))
  kx_pause 0.1
done
xdotool mouseup 1
kx_pause 0.5
import -window root "$out/xcanvastools-deform.png"

# Start Points (the deform step is pushed as the tool goes) and a
# Shift-click on the deformed rectangle's lower left corner.
xdotool mousemove "${KX_START_BUTTON_X:-119}" "${KX_START_BUTTON_Y:-808}" click 1
kx_pause 0.5
xdotool mousemove "${KX_VERTEX_X:-411}" "${KX_VERTEX_Y:-735}"
kx_pause 0.2
xdotool keydown shift click 1 keyup shift
kx_pause 0.5
import -window root "$out/xcanvastools-start.png"

xdotool windowfocus --sync "$w" key ctrl+q || true
kx_pause 1
# The project changed: the save question is answered No.
xdotool key n 2>/dev/null || true
rc=0
wait "$pid" || rc=$?
pid=
echo "xcanvastools: done (program ended with $rc)"
