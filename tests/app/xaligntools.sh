#!/usr/bin/env bash
# Runs the real program in simple mode (the Arrange menu then offers
# Alignment Tools in place of the Align submenu) on a virtual X server on a
# copy of a six-shape project and saves it once as loaded: the baseline.
# Then Ctrl+A, Arrange > Alignment Tools, a click on Align Left and OK,
# Ctrl+S: the saved project, read back by Python's own XML reader, holds six
# shapes whose low-X edges agree within 1e-4 mm. Then Ctrl+Z, Ctrl+S: the
# file equals the baseline byte for byte. The menu entry and the button lie
# at fixed points of this screen's layout. A screenshot of the open window
# is left as xaligntools.png in the current folder.
# Usage: xaligntools.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XALIGNTOOLS_SHOT:-$PWD/xaligntools.png}"

fail() { echo "xaligntools: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export KX_SETTINGSFOLDER="$HOME/settings"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

work="$HOME/work"
mkdir -p "$work" "$KX_SETTINGSFOLDER"
printf '{\n  "AutoCheckForUpdates": false,\n  "SimpleMode": true\n}\n' > "$KX_SETTINGSFOLDER/prefs.ini"
cp "$fixture" "$work/b.kstx2"
project="$work/b.kstx2"

# The low-X edge of every shape of a saved project, by the file's own
# numbers: path vertices, rectangle corners and ellipse extents under each
# shape's transform (x' = x*m11 + y*m21 + dx).
lows() {
  python3 - "$1" <<'EOF'
import math, re, sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for shape in root.findall('Shape'):
    m11, m12, m21, m22, dx, dy = (float(v) for v in shape.find('XForm').text.split())
    kind = shape.get('Type')
    if kind == 'Path':
        xs = [float(x) for x, _ in re.findall(r'V(-?[\d.eE+-]+) (-?[\d.eE+-]+)', shape.find('VertList').text)]
        ys = [float(y) for _, y in re.findall(r'V(-?[\d.eE+-]+) (-?[\d.eE+-]+)', shape.find('VertList').text)]
        print(min(x * m11 + y * m21 + dx for x, y in zip(xs, ys)))
    elif kind == 'Rect':
        hw, hh = float(shape.get('W')) / 2, float(shape.get('H')) / 2
        print(min(x * m11 + y * m21 + dx for x in (-hw, hw) for y in (-hh, hh)))
    elif kind == 'Ellipse':
        rx, ry = float(shape.get('Rx')), float(shape.get('Ry'))
        print(dx - math.hypot(m11 * rx, m21 * ry))
    else:
        print('unexpected shape ' + kind)
EOF
}

saved_since() {
  [ "$project" -nt "$1" ]
}

cd "$work"
"$bin" -d "$project" &
pid=$!
w=$(kx_find_window b) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
log="$HOME/Documents/KestreluxLog.txt"
for _ in $(seq 1 "$(kx_polls 100)"); do
  grep -q 'Import: [0-9]* msecs' "$log" 2>/dev/null && break
  sleep 0.05
done
grep -q 'Import: [0-9]* msecs' "$log" || fail "the log does not show the load"

mark="$HOME/mark1"; touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && [ "$(lows "$project" 2>/dev/null | wc -l)" = 6 ] && break
  sleep 0.05
done
saved_since "$mark" || fail "the first Ctrl+S did not save"
baseline="$HOME/baseline.kstx2"
cp "$project" "$baseline"

touch -d '1 minute ago' "$mark" "$project"
# The quick help of a first start stands over the canvas: Escape closes it.
for v in $(xdotool search --onlyvisible --name . 2>/dev/null); do
  [ "$v" = "$w" ] && continue
  case "$(xdotool getwindowname "$v" 2>/dev/null)" in
    *Help*) kx_take_focus "$v" && xdotool key Escape || true ;;
  esac
done
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+a
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --sync $((X + 158)) $((Y + 10)) click 1
kx_pause 0.5
xdotool mousemove --sync $((X + 207)) $((Y + 237)) click 1
helper=$(kx_find_window '^Align Tools Helper$' 200) \
  || { import -window root "${shot%.png}-nohelper.png"; fail "Arrange > Alignment Tools did not open the window"; }
kx_pause 0.3
xdotool mousemove --sync --window "$helper" 41 116 click 1
kx_pause 0.5
import -window root "$shot"
xdotool mousemove --sync --window "$helper" 220 254 click 1
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Align Tools Helper$' >/dev/null 2>&1 || break
  sleep 0.05
done
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && break
  sleep 0.05
done
saved_since "$mark" || fail "Ctrl+S did not save"
# The save is done when the file no longer changes: wait for the six edges.
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ "$(lows "$project" 2>/dev/null | wc -l)" = 6 ] && break
  sleep 0.05
done
edges=$(lows "$project")
echo "xaligntools: low-X edges: $(echo $edges)"
[ "$(echo "$edges" | wc -l)" = 6 ] || fail "the saved project does not hold six shapes"
echo "$edges" | awk 'NR == 1 { first = $1 } { d = $1 - first; if (d < 0) d = -d; if (d > 1e-4) bad = 1 } END { exit bad }' \
  || fail "the low-X edges differ: $(echo $edges)"

touch -d '1 minute ago' "$mark" "$project"
kx_focus "$w" "the keys did not reach the window"
xdotool key ctrl+z ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  saved_since "$mark" && cmp -s "$baseline" "$project" && break
  sleep 0.05
done
saved_since "$mark" || fail "the last Ctrl+S did not save"
cmp -s "$baseline" "$project" || { diff <(tr '>' '\n' < "$baseline") <(tr '>' '\n' < "$project") | head -20 >&2; fail "after undo the saved project differs from the one saved before the align"; }

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
for _ in $(seq 1 "$(kx_polls 200)"); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  import -window root "${shot%.png}-hung.png" || true
  fail "the program did not end after Ctrl+Q (screen in ${shot%.png}-hung.png)"
fi
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xaligntools: ok"
