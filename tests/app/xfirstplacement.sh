#!/usr/bin/env bash
# A first start of the real program (no preferences at all) on a desktop as a
# user has it: a window manager (openbox) that frames the window with a title
# bar and borders, and a task bar along the bottom edge that the window
# manager keeps free (its work area). On each screen of the table the whole
# frame, title bar included, and the status bar at the window's foot must lie
# inside the work area once the window has settled; a screen with room for
# the form's own size keeps that size, and the next start puts the window
# back where the first left it. Leaves xfirstplacement-<screen>.png.
# Usage: xfirstplacement.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

screens=(1366x768 1280x720 1920x1080)
# The form's own client size, kept when the screen has room for it.
form_w=1722
form_h=883
# Height of the simulated task bar.
panel=40

if [ "${1:-}" != "--inside" ]; then
  failed=()
  for screen in "${screens[@]}"; do
    "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 ${screen}x24" "$0" --inside "$1" "$screen" ||
      failed+=("$screen")
  done
  [ ${#failed[@]} -eq 0 ] || { echo "xfirstplacement: failed on ${failed[*]}" >&2; exit 1; }
  echo "xfirstplacement: ok on ${screens[*]}"
  exit 0
fi
bin="$2"
screen="$3"
out="$PWD"
tag="xfirstplacement[$screen]"

fail() {
  echo "$tag: $*" >&2
  import -window root "$out/xfirstplacement-$screen-failed.png" 2>/dev/null || true
  kx_stacks "${pid:-}"
  exit 1
}

. "$(dirname "$0")/xprojectwindow.sh"
wm=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$wm" ] && kill "$wm" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

# The window manager, with a margin along the bottom edge where a task bar
# would sit: it leaves that strip out of the work area it announces.
cat > "$HOME/rc.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>$panel</bottom><left>0</left><right>0</right></margins>
  <placement><policy>Smart</policy></placement>
</openbox_config>
EOF
openbox --config-file "$HOME/rc.xml" > "$out/xfirstplacement-$screen-openbox.log" 2>&1 &
wm=$!
area=
for _ in $(seq 1 "$(kx_polls 100)"); do
  area=$(xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/^_NET_WORKAREA(CARDINAL) = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\).*/\1 \2 \3 \4/p')
  [ -n "$area" ] && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && break
  kill -0 "$wm" 2>/dev/null || fail "openbox ended: $(cat "$out/xfirstplacement-$screen-openbox.log")"
  sleep 0.05
done
[ -n "$area" ] || fail "openbox announced no work area"
read -r ax ay aw ah <<< "$area"
[ $((ay + ah)) -lt "${screen#*x}" ] || fail "the work area $area leaves no room for the task bar"

# frame: "x y width height" of the window with its decorations, then the
# client's, from the client's place on the root and the frame extents the
# window manager announces on it (left, right, top, bottom); empty until it
# has framed the window.
frame() {
  local ext geo
  ext=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\)$/\1 \2 \3 \4/p')
  [ -n "$ext" ] || return 0
  geo=$(xwininfo -id "$w" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                 /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }')
  read -r l r t b <<< "$ext"
  read -r cx cy cw ch <<< "$geo"
  echo "$((cx - l)) $((cy - t)) $((cw + l + r)) $((ch + t + b)) $cx $cy $cw $ch"
}

# wait_line FILE PATTERN: waits until the program's log FILE holds a line
# matching PATTERN; fails when the program ends first or the wait runs out.
wait_line() {
  for _ in $(seq 1 "$(kx_polls 400)"); do
    grep -q "$2" "$1" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "$2" "$1"
}

# start WHAT: starts the program and reads where its window settles into
# fx fy fw fh (frame) and cx cy cw ch (client); fails when any of it lies
# outside the work area. The dock layout settles once the event loop has
# turned with the window shown, and the window manager frames the window on
# its own time: the geometry is read when it has stopped changing over
# several reads.
start() {
  if [ "${2:-}" = after ]; then
    # No window manager while the program shows its window and reads its
    # frame; one starts then (a session that brings it up late) and frames
    # the window that is already there.
    kill "$wm"
    wait "$wm" 2>/dev/null || true
    "$bin" -d 2> "$out/xfirstplacement-$screen-after.log" &
    pid=$!
    wait_line "$out/xfirstplacement-$screen-after.log" "window frame .* first known" ||
      fail "the program never read the frame of its window ($1)"
    openbox --config-file "$HOME/rc.xml" >> "$out/xfirstplacement-$screen-openbox.log" 2>&1 &
    wm=$!
  elif [ "${2:-}" = slow ]; then
    # A window manager too busy to answer while the program shows its
    # window: it frames the window only after the program has placed it,
    # asked for the frame sizes and gone on.
    kill -STOP "$wm"
    "$bin" -d 2> "$out/xfirstplacement-$screen-slow.log" &
    pid=$!
    local shown=0
    wait_line "$out/xfirstplacement-$screen-slow.log" "main showEvent completed" && shown=1
    kill -CONT "$wm"
    [ $shown -eq 1 ] || fail "the program never showed its window ($1)"
  else
    "$bin" -d &
    pid=$!
  fi
  w=$(kx_find_window untitled) || fail "no window appeared ($1)"
  local last="" same=0 geo
  for _ in $(seq 1 "$(kx_polls 100)"); do
    kx_pause 0.2
    geo=$(frame)
    if [ -n "$geo" ] && [ "$geo" = "$last" ]; then
      same=$((same + 1))
      [ $same -ge 5 ] && break
    else
      same=0
    fi
    last="$geo"
  done
  [ -n "$last" ] || fail "the window manager never framed the window ($1)"
  read -r fx fy fw fh cx cy cw ch <<< "$last"
  echo "$tag: $1: work area $ax,$ay ${aw}x$ah; frame at $fx,$fy size ${fw}x$fh; client at $cx,$cy size ${cw}x$ch"
  [ $((cy + ch)) -le $((ay + ah)) ] ||
    fail "$1: the status bar reaches y = $((cy + ch)), past the work area's $((ay + ah)): under the task bar or off the screen"
  [ "$fx" -ge "$ax" ] || fail "$1: the frame starts at x = $fx, left of the work area's $ax"
  [ "$fy" -ge "$ay" ] || fail "$1: the title bar starts at y = $fy, above the work area's $ay"
  [ $((fx + fw)) -le $((ax + aw)) ] || fail "$1: the frame reaches x = $((fx + fw)), past the work area's $((ax + aw))"
  [ $((fy + fh)) -le $((ay + ah)) ] || fail "$1: the frame reaches y = $((fy + fh)), past the work area's $((ay + ah))"
}

start "first start"
import -window root "$out/xfirstplacement-$screen.png"
# Where the form fits it keeps its size: the window is not shrunk for nothing.
if [ $((form_w + fw - cw)) -le "$aw" ] && [ $((form_h + fh - ch)) -le "$ah" ]; then
  [ "$cw" -eq "$form_w" ] && [ "$ch" -eq "$form_h" ] ||
    fail "the window is ${cw}x$ch where the screen has room for the form's ${form_w}x$form_h"
fi
first="$fx $fy $fw $fh"
# A first start ends with the quick help; Escape closes it.
help=$(kx_find_window "Help and Notes" 67) || fail "the first start showed no quick help"
kx_focus "$help" "the quick help did not take the focus"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name "Help and Notes" > /dev/null || break
  sleep 0.05
done
xdotool search --onlyvisible --name "Help and Notes" > /dev/null && fail "Escape did not close the quick help"
kx_quit
[ -s "$KX_SETTINGSFOLDER/prefs.ini" ] || fail "no preferences were saved on quitting"

# The next start puts the window back where the first one left it.
start "second start"
[ "$fx $fy $fw $fh" = "$first" ] || fail "the second start put the frame at $fx $fy $fw $fh, the first left it at $first"
kx_quit

# A first start again, with a window manager that frames the window late:
# the window lands where the first start put it.
rm -f "$KX_SETTINGSFOLDER/prefs.ini"
start "first start, window manager late" slow
[ "$fx $fy $fw $fh" = "$first" ] || fail "with a late window manager the frame is at $fx $fy $fw $fh, the first start put it at $first"
kx_quit

# A first start again, with the window manager started only after the
# window was shown: its frame sizes come after every move the window saw,
# and the window still lands where the first start put it.
rm -f "$KX_SETTINGSFOLDER/prefs.ini"
start "first start, window manager started after the window" after
[ "$fx $fy $fw $fh" = "$first" ] ||
  fail "with the window manager started after the window the frame is at $fx $fy $fw $fh, the first start put it at $first"
echo "$tag: ok"
