#!/usr/bin/env bash
# Runs the real program on a virtual X server with a GRBL device and a copy
# of a project, clicks "Optimization Settings" in the Laser panel and checks
# that "Cut Optimization Settings" opens (a picture of the screen is left as
# xoptimize.png in the current folder). "Order by Group" is pressed twice
# (the first press appends it, the second moves it to the front), then Ok
# and Ctrl+S: the saved project orders by group first.
# Usage: xoptimize.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XOPTIMIZE_SHOT:-$PWD/xoptimize.png}"

fail() { echo "xoptimize: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/xbenchhome.sh"
project="$HOME/work/b.kstx2"
cp "$fixture" "$project"
grep -q '<Optimize_ByGroup Value="-1"/>' "$project" || fail "the fixture does not start without ordering by group"

"$bin" "$project" &
pid=$!
w=$(kx_find_window '^b ') || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 1
eval "$(xdotool getwindowgeometry --shell "$w")"
echo "xoptimize: window at $X,$Y size ${WIDTH}x${HEIGHT}"

# "Optimization Settings", measured from the window's top right corner in
# the default layout on this screen.
xdotool mousemove $((X + WIDTH - ${KX_XOPT_BUTTON_RIGHT:-128})) $((Y + ${KX_XOPT_BUTTON_TOP:-705})) click 1
d=$(kx_find_window '^Cut Optimization Settings$' 200) || fail "the dialog did not open"
kx_pause 1
import -window root "$shot"
eval "$(xdotool getwindowgeometry --shell "$d")"
echo "xoptimize: dialog at $X,$Y size ${WIDTH}x${HEIGHT}"
# "Order by Group", measured from the dialog's top left corner.
for _ in 1 2; do
  xdotool mousemove $((X + ${KX_XOPT_GROUP_LEFT:-68})) $((Y + ${KX_XOPT_GROUP_TOP:-77})) click 1
  kx_pause 0.5
done
# Ok, from the same corner (Return would press the focused order button).
xdotool mousemove $((X + ${KX_XOPT_OK_LEFT:-375})) $((Y + ${KX_XOPT_OK_TOP:-384})) click 1
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Cut Optimization Settings$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Cut Optimization Settings$' >/dev/null 2>&1 && fail "the dialog did not close on Ok"

title=
for _ in $(seq 1 "$(kx_polls 100)"); do
  title=$(xdotool getwindowname "$w")
  case "$title" in *" *"*) break ;; esac
  sleep 0.05
done
case "$title" in *" *"*) ;; *) fail "Ok with a new order left the project unmodified: '$title'" ;; esac

kx_focus "$w"
xdotool key ctrl+s
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -q '<Optimize_ByGroup Value="0"/>' "$project" && break
  sleep 0.05
done
grep -q '<Optimize_ByGroup Value="0"/>' "$project" || fail "the saved project does not order by group first: $(grep -o '<Optimize_By[A-Za-z]* Value="[-0-9]*"/>' "$project" | tr '\n' ' ')"
grep -q '<Optimize_ByLayer Value="1"/>' "$project" || fail "layers are not ordered second"
grep -q '<Optimize_ByPriority Value="2"/>' "$project" || fail "priority is not ordered third"

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xoptimize: ok"
