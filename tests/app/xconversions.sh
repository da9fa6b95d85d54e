#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) on a copy
# of a six-shape project (two rectangles, two ellipses, two paths) and saves
# it once as it was loaded: the baseline. Then Ctrl+A, Ctrl+Shift+C (Convert
# to Path), Ctrl+S: the saved project holds six paths and no rectangle or
# ellipse. Then Ctrl+Z, Ctrl+S: the file equals the baseline byte for byte.
# Then a right click on the canvas opens its menu (screenshot
# xconversions-menu.png), Escape closes it; a click on a rectangle selects
# it and the Shape Properties panel (Show Properties) shows its rows
# (screenshot xconversions-props.png): the screenshots are for a person to
# look at, the script checks the saved files.
# Usage: xconversions.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shotdir="${KX_XCONVERSIONS_SHOTS:-$PWD}"

fail() { echo "xconversions: $*" >&2; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# No settings folder of its own: the program's default one under this home,
# where no preferences exist yet (a first start).
unset KX_SETTINGSFOLDER

work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/b.kstx2"
project="$work/b.kstx2"

types() {
  python3 - "$1" <<'EOF2'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(' '.join(sorted(s.get('Type') for s in root.findall('Shape'))))
EOF2
}

saved_since() {
  [ "$project" -nt "$1" ]
}

cd "$work"
kx_start b "$bin" -d "$project"
kx_wait_log 'Import: [0-9]* msecs' "the load"

# The quick help of a first start stands over the window, modal: Escape
# closes it, and the window takes keys again.
help=$(kx_find_window '^Help and Notes' 200) ||
  fail "no quick help at the first start"
[ -n "$help" ] || fail "no quick help at the first start"
kx_focus "$help"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Help and Notes' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Help and Notes' >/dev/null 2>&1 && fail "the quick help did not close on Escape"

mark="$HOME/mark1"; touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && [ "$(types "$project" 2>/dev/null | wc -w)" = 6 ] && break
  sleep 0.05
done
saved_since "$mark" || fail "the first Ctrl+S did not save"
baseline="$HOME/baseline.kstx2"
cp "$project" "$baseline"
echo "xconversions: loaded: $(types "$baseline")"

touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a ctrl+shift+c ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && [ "$(types "$project" 2>/dev/null)" = "Path Path Path Path Path Path" ] && break
  sleep 0.05
done
saved_since "$mark" || fail "Ctrl+S did not save"
echo "xconversions: converted: $(types "$project")"
grep -q 'Type="Rect"\|Type="Ellipse"' "$project" && fail "the saved project still holds a rectangle or an ellipse"

touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+z ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && cmp -s "$baseline" "$project" && break
  sleep 0.05
done
saved_since "$mark" || fail "the last Ctrl+S did not save"
cmp -s "$baseline" "$project" || { diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2; fail "after undo the saved project differs from the one saved before the conversion"; }

# The canvas menu at the middle of the canvas (the window fills the screen
# or not: the middle of the window is on the canvas either way).
eval "$(xdotool getwindowgeometry --shell "$w")"
cx=$((X + WIDTH / 2)); cy=$((Y + HEIGHT / 2))
kx_take_focus "$w" && xdotool key Escape || true
xdotool mousemove --sync "$cx" "$cy" click 3
kx_wait_popup "no menu opened on the right click"
kx_shot "$shotdir/xconversions-menu.png" "$menu"
xdotool key Escape
kx_wait_no_popup "the menu did not close on Escape"

# Click the top edge of the larger rectangle (world (62, 60) mm; the window
# and its canvas view are laid out the same on every start of this screen),
# then Show Properties from the canvas menu opened on empty canvas: the
# panel lists the rectangle's six rows.
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --sync $((X + 386)) $((Y + 607)) click 1
xdotool mousemove --sync "$cx" "$cy" click 3
kx_wait_popup "no menu opened on the right click on the rectangle"
# The last entry of the menu is Show Properties: the panel opens in the
# right-hand dock, where the last 150 pixels of the window change.
strip="150x$((HEIGHT - 200))+$((X + WIDTH - 150))+$((Y + 100))"
before=$(kx_picture root "$strip")
xdotool key Up Return
kx_wait_change "$before" "Show Properties did not open the panel" root "$strip"
import -window root "$shotdir/xconversions-props.png"

# The Boolean Assistant on the larger rectangle and the ellipse (the panel
# narrowed the canvas: their top edges are now at these window points).
# A click on the first button (Union) applies it, Escape rejects: the saved
# project is the baseline again.
kx_take_focus "$w" && xdotool key Escape || true
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --sync $((X + 344)) $((Y + 606)) click 1
xdotool keydown shift mousemove --sync $((X + 469)) $((Y + 508)) click 1 keyup shift
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+b
assistant=$(kx_find_window '^Boolean Assistant$' 200) \
  || { import -window root "$shotdir/xconversions-noassistant.png"; fail "Ctrl+B did not open the Boolean Assistant"; }
kx_settled "$assistant"
xdotool mousemove --sync --window "$assistant" 42 30 click 1
# The union shows on the canvas only, whose selection outline keeps moving:
# no still picture shows that it was painted, so a short pause.
kx_pause 0.5
import -window root "$shotdir/xconversions-boolean.png"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Boolean Assistant$' >/dev/null 2>&1 || break
  sleep 0.05
done
touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && cmp -s "$baseline" "$project" && break
  sleep 0.05
done
cmp -s "$baseline" "$project" || { diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2; fail "after Escape from the Boolean Assistant the design differs"; }

# Close Paths from the Edit menu (its entry lies at this point of the open
# menu on this screen) over everything: a screenshot, then Escape takes the
# result back. Then the rubber-band outline from the Arrange menu adds one
# closed path: seven shapes saved.
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --sync $((X + 58)) $((Y + 10)) click 1
kx_wait_popup "the Edit menu did not open"
xdotool mousemove --sync $((X + 184)) $((Y + 362)) click 1
closer=$(kx_find_window '^Close Paths$' 200) \
  || { import -window root "$shotdir/xconversions-noclose.png"; fail "the Edit menu did not open Close Paths"; }
kx_shot "$shotdir/xconversions-close.png" "$closer"
kx_focus "$closer"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Close Paths$' >/dev/null 2>&1 || break
  sleep 0.05
done
touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && cmp -s "$baseline" "$project" && break
  sleep 0.05
done
cmp -s "$baseline" "$project" || fail "after Escape from Close Paths the design differs"

xdotool mousemove --sync $((X + 158)) $((Y + 10)) click 1
kx_wait_popup "the Arrange menu did not open"
xdotool mousemove --sync $((X + 293)) $((Y + 494)) click 1
touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && [ "$(types "$project" 2>/dev/null | wc -w)" = 7 ] && break
  sleep 0.05
done
[ "$(types "$project" | wc -w)" = 7 ] || fail "the rubber-band outline did not add one shape: $(types "$project")"
# The saved outline shows the command was handled; its paint follows in the
# same turn of the program's event loop, and the selection's running
# outline never lets the canvas stand still: a short pause for the picture.
kx_pause 0.3
import -window root "$shotdir/xconversions-hull.png"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+z ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  cmp -s "$baseline" "$project" && break
  sleep 0.05
done
cmp -s "$baseline" "$project" || fail "after undoing the outline the design differs"

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
for _ in $(seq 1 "$(kx_polls 200)"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  import -window root "$shotdir/xconversions-hung.png" || true
  fail "the program did not end after Ctrl+Q"
fi
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xconversions: ok"
