#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) on a
# project of seven rectangles side by side, drawn in the order L1 A B C D E
# L2, where L1 and L2 are locked. Everything by keys, each result saved with
# Ctrl+S and read back (the shapes' order in the file, named by their
# places) by Python's XML reader:
#   Ctrl+A, Ctrl+PgDown  A..E go to the back as one block in their own
#                        order (A B C D E L1 L2), not reversed;
#   Ctrl+PgDown again    nothing moves and no step is recorded: one Ctrl+Z
#                        gives the first order back;
#   Ctrl+Y               the block at the back again;
#   Ctrl+Z, Ctrl+A, PgUp one step forward on the canvas: the block passes
#                        L2, the one shape in front of it (L1 L2 A B C D E);
#   PgDown               one step back: it passes L2 again.
# A picture of the screen is left as xdraworder.png in the current folder.
# Usage: xdraworder.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shot="${KX_XDRAWORDER_SHOT:-$PWD/xdraworder.png}"

fail() { echo "xdraworder: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
printf '{ "AutoCheckForUpdates": false, "ShowLockedShapesWarning": false }\n' > "$KX_SETTINGSFOLDER/prefs.ini"
mkdir -p "$HOME/work"
project="$HOME/work/order.kstx2"
python3 - "$project" <<'EOF'
import sys
names = ["L1", "A", "B", "C", "D", "E", "L2"]
out = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<KestreluxProject AppVersion="1.0.00" DeviceName="" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">',
       '    <VariableText/>']
for i, name in enumerate(names):
    lock = ' Locked="1"' if name.startswith("L") else ''
    out.append('    <Shape Type="Rect" W="10" H="10" Cr="0"%s>' % lock)
    out.append('        <XForm>1 0 0 1 %d 20</XForm>' % (10 + 20 * i))
    out.append('    </Shape>')
out.append('    <Notes ShowOnLoad="0" Notes=""/>')
out.append('</KestreluxProject>')
open(sys.argv[1], "w").write("\n".join(out) + "\n")
EOF

# The saved shapes in drawing order, named by where they stand.
order() {
  python3 - "$project" <<'EOF'
import sys, xml.etree.ElementTree as ET
names = {10: "L1", 30: "A", 50: "B", 70: "C", 90: "D", 110: "E", 130: "L2"}
shapes = ET.parse(sys.argv[1]).getroot().findall("Shape")
print(" ".join(names.get(round(float(s.find("XForm").text.split()[4])), "?") for s in shapes))
EOF
}

mark="$HOME/mark"
# keys <xdotool keys...>: pressed, then Ctrl+S; waits for the save and
# prints the saved order.
keys() {
  touch -d '1 minute ago' "$mark" "$project"
  kx_focus "$w" "the keys did not reach the window"
  xdotool key --delay 50 "$@" ctrl+s
  for _ in $(seq 1 "$(kx_polls 200)"); do
    [ "$project" -nt "$mark" ] && [ "$(order 2>/dev/null | wc -w)" = 7 ] && break
    sleep 0.05
  done
  [ "$project" -nt "$mark" ] || fail "Ctrl+S after $* did not save"
  order
}

expect() {
  local what="$1" want="$2" got="$3"
  echo "xdraworder: $what: $got"
  [ "$got" = "$want" ] || fail "$what gave the order \"$got\", not \"$want\""
}

cd "$HOME/work"
kx_start order "$bin" -d "$project"
kx_wait_log 'Import: [0-9]* msecs' "the load"

expect "saved as loaded" "L1 A B C D E L2" "$(keys)"
expect "Ctrl+A, Ctrl+PgDown" "A B C D E L1 L2" "$(keys ctrl+a ctrl+Next)"
expect "Ctrl+PgDown again, Ctrl+Z" "L1 A B C D E L2" "$(keys ctrl+Next ctrl+z)"
expect "Ctrl+Y" "A B C D E L1 L2" "$(keys ctrl+y)"
expect "Ctrl+Z, Ctrl+A, PgUp" "L1 L2 A B C D E" "$(keys ctrl+z ctrl+a Prior)"
expect "PgDown" "L1 A B C D E L2" "$(keys Next)"
kx_settled
import -window root "$shot"

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
kx_wait_end
echo "xdraworder: ok"
