#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project named on the command line (a square crossed by a line), then:
# the scissor tool (Ctrl+K) hovering the square's right side between the
# crossings (xtexttools-hover.png), a click that trims it
# (xtexttools-trim.png), and the text tool (Ctrl+T) typing "1,5" on empty
# canvas, ended with Escape (xtexttools-text.png). The screenshots are left
# in the current folder for a person to look at.
# Usage: xtexttools.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
out="$PWD"

fail() { echo "xtexttools: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
# Preferences exist: no first-start quick help over the window.
mkdir -p "$HOME/.config/Kestrelux"
printf '{ "AutoCheckForUpdates": false }\n' > "$HOME/.config/Kestrelux/prefs.ini"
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
[ -n "$w" ] || { import -window root "$out/xtexttools-start.png"; fail "the project's window did not appear"; }
kx_pause 1
echo "xtexttools: window '$(xdotool getwindowname "$w")'"
# The first run's quick help goes first.
for c in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
  [ "$c" = "$w" ] && continue
  echo "xtexttools: closing '$(xdotool getwindowname "$c")'"
  kx_take_focus "$c" && xdotool key Escape || true
done
kx_pause 0.5
eval "$(xdotool getwindowgeometry --shell "$w")"
# Without a device the view shows a tiny bed at the origin: the wheel zooms
# out until the shapes are in sight (as xproject.sh does).
xdotool mousemove $((X + ${KX_ZOOM_X:-612})) $((Y + ${KX_ZOOM_Y:-472}))
xdotool click --repeat "${KX_ZOOM_CLICKS:-34}" --delay 20 5
kx_pause 0.5
kx_focus "$w"
xdotool key ctrl+k
kx_pause 0.3
# The square's right side, between the crossings.
xdotool mousemove $((X + ${KX_SIDE_X:?})) $((Y + ${KX_SIDE_Y:?}))
kx_pause 0.2
xdotool mousemove_relative 1 1
kx_pause 0.5
import -window root "$out/xtexttools-hover.png"
xdotool click 1
kx_pause 0.5
import -window root "$out/xtexttools-trim.png"
kx_focus "$w"
xdotool key ctrl+t
kx_pause 0.3
xdotool mousemove $((X + ${KX_EMPTY_X:?})) $((Y + ${KX_EMPTY_Y:?})) click 1
kx_pause 0.3
xdotool type --delay 80 '1,5'
xdotool key Escape
kx_pause 0.5
import -window root "$out/xtexttools-text.png"

kx_focus "$w"
xdotool key ctrl+q
kx_pause 1
# The project changed: the save question is answered No by closing it.
xdotool key n 2>/dev/null || true
rc=0
wait "$pid" || rc=$?
pid=
echo "xtexttools: done (program ended with $rc)"
