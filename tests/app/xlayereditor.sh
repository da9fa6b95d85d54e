#!/usr/bin/env bash
# Runs the real program on a virtual X server with a GRBL device and a
# project of two layers, double-clicks the first row of the layer list and
# checks that the layer settings editor opens at most 500 pixels wide (the
# column beside the canvas it is laid out for), as high as the line page it
# shows (at most 750 pixels) and wholly on the screen; leaves a picture of it
# (xlayereditor.png in the current folder), presses Return (OK without an
# edit) and checks that the project is still unmodified.
# Usage: xlayereditor.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XLAYEREDITOR_SHOT:-$PWD/xlayereditor.png}"

fail() { echo "xlayereditor: $*" >&2; exit 1; }

. "$(dirname "$0")/xbenchhome.sh"
cp "$fixture" "$HOME/work/twolayers.kstx2"

"$bin" "$HOME/work/twolayers.kstx2" &
pid=$!
w=$(kx_find_window '^twolayers') || fail "no window appeared: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
[ -n "$w" ] || fail "no window appeared"
kx_pause 1
title=$(xdotool getwindowname "$w")
case "$title" in *" *"*) fail "the project is modified before the edit: '$title'" ;; esac

# The first row of the layer list, under the right-hand docks' top.
eval "$(xdotool getwindowgeometry --shell "$w")"
echo "xlayereditor: window at $X,$Y size ${WIDTH}x${HEIGHT}"
xdotool mousemove $((X + WIDTH - ${KX_XLAYER_ROW_RIGHT:-467})) $((Y + ${KX_XLAYER_ROW_TOP:-175}))
xdotool click --repeat 2 --delay 60 1
e=$(kx_find_window 'Cut Settings Editor' 200) || fail "no editor appeared"
kx_pause 1
width=$(xwininfo -id "$e" | sed -n 's/^ *Width: *//p')
echo "xlayereditor: editor $width wide"
import -window "$e" "$shot"
[ -n "$width" ] || fail "no width of the editor window"
[ "$width" -le 500 ] || fail "the editor is $width pixels wide, more than 500"
height=$(xwininfo -id "$e" | sed -n 's/^ *Height: *//p')
top=$(xwininfo -id "$e" | sed -n 's/^ *Absolute upper-left Y: *//p')
echo "xlayereditor: editor $height high at $top"
[ -n "$height" ] && [ -n "$top" ] || fail "no height of the editor window"
[ "$height" -le 750 ] || fail "the editor of a line layer is $height pixels high, more than 750"
[ "$top" -ge 0 ] && [ $((top + height)) -le 1080 ] || fail "the editor leaves the screen: $height high at $top"

kx_focus "$e"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Cut Settings Editor' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name 'Cut Settings Editor' >/dev/null 2>&1 && fail "the editor did not close on Return"
title=$(xdotool getwindowname "$w")
echo "xlayereditor: window '$title'"
case "$title" in *" *"*) fail "OK without an edit modified the project: '$title'" ;; esac

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
