#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# settings folder whose preferences list one art library, "Signs" (written
# byte by byte by tests/libraries/data/make_kxart_fixtures.py: graphics
# "Star2" and "Star10", each a 10 x 5 mm rectangle beside a circle), on a
# copy of a two-shape project. Window > Art Library shows the panel; a click
# chooses the library, which lists both graphics; "Star2" is dragged from
# the list onto the bed. Ctrl+S then saves the project with the graphic's
# rectangle and circle after the two shapes it had, centred where the drag
# ended (read back by Python's XML reader). Pictures of the screen are left
# as xartlibrary-list.png and xartlibrary.png in the current folder.
# Usage: xartlibrary.sh <kestrelux binary> <project file> <library file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
library="$4"
shots="${KX_XARTLIBRARY_SHOTS:-$PWD}"

fail() { echo "xartlibrary: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/libs" "$HOME/work"
cp "$library" "$HOME/libs/Signs.kxart"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{"DefaultDevice": 0, "AutoCheckForUpdates": false, "ArtLibraries": ["$HOME/libs/Signs.kxart"]}
JSON
project="$HOME/work/b.kstx2"
cp "$fixture" "$project"

# The saved project's shapes: type and the centre of its transform.
shapes() {
  python3 -c '
import sys, xml.etree.ElementTree as ET
out = []
for s in ET.parse(sys.argv[1]).getroot().findall("Shape"):
    m = s.find("XForm").text.split()
    out.append("%s@%.0f,%.0f" % (s.get("Type"), float(m[4]), float(m[5])))
print(" ".join(out))' "$1"
}

cd "$HOME/work"
kx_start b "$bin" -d "$project"
kx_wait_log 'Import: [0-9]* msecs' "the load"
# The quick help of a first start stands over the canvas: Escape closes it.
for v in $(xdotool search --onlyvisible --name . 2>/dev/null); do
  [ "$v" = "$w" ] && continue
  case "$(xdotool getwindowname "$v" 2>/dev/null)" in
    *Help*) kx_take_focus "$v" && xdotool key Escape || true ;;
  esac
done
kx_wait_gone Help "the quick help"

# Window > Art Library: the menu's entry lies at a fixed place of the
# 1920 x 1080 screen.
kx_focus "$w" "the window did not take Alt+W"
xdotool key alt+w
kx_wait_popup "Alt+W opened no Window menu"
xdotool mousemove 441 443 click 1
kx_wait_no_popup "the Window menu did not close"
kx_settled
# The library, then its graphics.
before=$(kx_picture)
xdotool mousemove 189 313 click 1
kx_wait_change "$before" "a click on the library showed nothing"
import -window root "$shots/xartlibrary-list.png"

mark="$HOME/mark"; touch -d '1 minute ago' "$mark" "$project"
# Drag "Star2" (the first icon of the list) onto the bed at about (197, 134) mm.
# The graphics are listed below the libraries.
xdotool mousemove 192 593 mousedown 1
for x in $(seq 220 40 1020); do xdotool mousemove "$x" 520; sleep 0.05; done
xdotool mousemove 1047 449
# The drag's last position reaches the canvas through the drag-and-drop
# exchange between the windows, which shows no event a check can see: the
# drop waits a moment for it.
kx_pause 1
xdotool mouseup 1
# The drop marks the design changed in the window's name.
for _ in $(seq 1 "$(kx_polls 100)"); do
  case "$(xdotool getwindowname "$w")" in *" *"*) break ;; esac
  sleep 0.05
done
case "$(xdotool getwindowname "$w")" in *" *"*) ;; *) fail "the drop did not change the design" ;; esac
import -window root "$shots/xartlibrary.png"

kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
got=
for _ in $(seq 1 "$(kx_polls 200)"); do
  if [ "$project" -nt "$mark" ]; then
    got=$(shapes "$project" 2>/dev/null || true)
    [ "$(echo "$got" | wc -w)" = 4 ] && break
  fi
  sleep 0.05
done
[ "$project" -nt "$mark" ] || fail "Ctrl+S did not save"
python3 - "$got" <<'PY' || fail "the saved project does not hold the dropped graphic at the drop point: $got"
import sys
items = sys.argv[1].split()
assert [i.split("@")[0] for i in items] == ["Rect", "Ellipse", "Rect", "Ellipse"], items
(rx, ry), (ex, ey) = [tuple(map(float, i.split("@")[1].split(","))) for i in items[2:]]
# The graphic's rectangle and circle keep their 10 mm apart and sit about
# the drop point (the bounds' centre lies 3.75 mm right of the rectangle's).
assert abs((ex - rx) - 10) < 0.5 and abs(ey - ry) < 0.5, items
cx = rx + 3.75
assert 185 < cx < 210 and 120 < ry < 148, (cx, ry)
PY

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
echo "xartlibrary: ok ($got)"
