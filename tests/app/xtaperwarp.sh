#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager), imports a
# 240 x 160 checkerboard picture (Ctrl+I), selects it (a click) and opens
# Laser Tools > Taper Warp from the keyboard (the quick help of a first
# start closed first). The dialog warps the picture
# as soon as it shows: the log must name the resampled picture ("dstSize:")
# of the imported size ("srcSize: 240 x 160"); a bottom diameter of 60
# typed into the dialog warps it again. OK keeps the warp and closes the
# dialog. Leaves xtaperwarp-dialog.png (the dialog over the warped
# picture) and xtaperwarp-after.png (after OK) in the current folder.
# Usage: xtaperwarp.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
out="${KX_XTAPERWARP_DIR:-$PWD}"

fail() { echo "xtaperwarp: $*" >&2; import -window root "$out/xtaperwarp-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# No settings folder of its own: the program's default one under this home,
# where no preferences exist yet (a first start).
unset KX_SETTINGSFOLDER

picture="$HOME/board.png"
convert -size 240x160 pattern:checkerboard -scale 400% -crop 240x160+0+0 +repage "$picture" ||
  fail "could not make the picture"

kx_start untitled "$bin" -d
wait_gone() { kx_wait_gone "$1"; }

# The quick help opens over the window on a first start; it goes first.
h=$(kx_find_window 'Help and Notes' 200) ||
  fail "no quick help on the first start"
kx_focus "$h"
xdotool key Escape
wait_gone 'Help and Notes'

kx_focus "$w"
xdotool key ctrl+i
d=$(kx_find_window 'Import a file' 200) ||
  fail "no 'Import a file' dialog"
# Its file name box takes the keys once the dialog is painted.
kx_settled "$d"
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 20 "$picture"
sleep 0.3
xdotool key Return
wait_gone 'Import a file'

name=""
for _ in $(seq 1 "$(kx_polls 100)"); do
  name=$(xdotool getwindowname "$w")
  case "$name" in *" *"*) break ;; esac
  sleep 0.05
done
case "$name" in *" *"*) ;; *) fail "the window name '$name' does not show the import" ;; esac

log="$HOME/Documents/KestreluxLog.txt"
# The picture lands on the work area's centre, which the view shows at
# about (701, 473) of the window: a click there selects it (Select All is
# not built yet).
geo=$(xdotool getwindowgeometry --shell "$w")
eval "$geo"
xdotool mousemove $((X + ${KX_PICTURE_X:-701})) $((Y + ${KX_PICTURE_Y:-473})) click 1
# The window lost the focus with the closed dialog: the click gives it back,
# and the keys wait for that.
kx_wait_focus "$w" "the click did not activate the window"
# The Window menu, then Left to Laser Tools (Left never opens a submenu);
# Up from the top comes round to its last entry, Taper Warp (the galvo lens
# submenu below it is hidden for this device).
xdotool key alt+w
kx_wait_popup "Alt+W opened no Window menu"
previous=$menu
xdotool key Left
kx_wait_next_popup "$previous" "Left did not move to the Laser Tools menu"
before=$(kx_picture "$menu")
xdotool key Up
kx_wait_change "$before" "Up moved nothing in the Laser Tools menu" "$menu"
[ -n "${KX_XTAPERWARP_MENU_SHOT:-}" ] && import -window root "$out/xtaperwarp-menu.png"
xdotool key Return
t=$(kx_find_window '^Taper Warp$' 200) ||
  fail "no 'Taper Warp' dialog"

# The warp of the picture is in the log once the dialog has made it.
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -q 'dstSize:' "$log" 2>/dev/null && break
  sleep 0.05
done
line=$(grep 'dstSize:' "$log" | tail -1) || fail "the log shows no warped picture"
echo "xtaperwarp: $line"
grep -q "srcSize: 240 x 160" <<<"$line" || fail "the warped picture is not the imported one: $line"

# A narrower bottom (the third field after the orientation) warps it again,
# into a trapezoid that shows.
kx_focus "$t"
xdotool key Tab Tab Tab
xdotool key ctrl+a
xdotool type --delay 20 "60"
xdotool key Tab
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ "$(grep -c 'dstSize:' "$log")" -ge 2 ] && break
  sleep 0.05
done
[ "$(grep -c 'dstSize:' "$log")" -ge 2 ] || fail "a changed bottom diameter did not warp the picture again"
echo "xtaperwarp: $(grep 'dstSize:' "$log" | tail -1)"
kx_shot "$out/xtaperwarp-dialog.png" "$t"

kx_focus "$t"
xdotool key Return
wait_gone '^Taper Warp$'
# The warped picture shows on the canvas only, where the running outline of
# the selection never lets the picture stand still: a short pause.
kx_pause 0.5
import -window root "$out/xtaperwarp-after.png"

# Closing asks to save the changed design; Discard ends the program.
kx_focus "$w"
xdotool key ctrl+q
box=$(kx_find_window 'Save Project' 200) ||
  fail "no save question"
kx_focus "$box"
xdotool key alt+d
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xtaperwarp: ok"
