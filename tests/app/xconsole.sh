#!/usr/bin/env bash
# The console and the saved positions in the real program on a virtual X
# server (no window manager): one GRBL device "Bench" on the pseudo-terminal
# of a scripted GRBL (grblpeertool) and the fixture project. "$$" typed into
# the console's entry with Return must reach the controller as a "$$" line
# and the console must list the controller's settings; then the Move
# panel's Manage button must open the "Saved Positions" editor. Screenshots
# are left as xconsole.png (the console dock with its macro buttons) and
# xconsole_positions.png (the editor) in the current folder.
# Usage: xconsole.sh <kestrelux binary> <grblpeertool binary> <project>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
fixture="$4"
shot="${KX_XCONSOLE_SHOT:-$PWD/xconsole.png}"
positions="${KX_XCONSOLE_POSITIONS:-$PWD/xconsole_positions.png}"

fail() { echo "xconsole: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# This check starts the program as a user would, splash and all.
unset KX_NO_DEVICE_PROMPT KX_SPLASH_MINIMUM_MS
peer=
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 120 Bench < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
echo "setting 110 5000.000" >&3

cp "$fixture" "$HOME/console.kstx2"
kx_start '^console - ' "$bin" -d "$HOME/console.kstx2"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller with \$I"
kx_settled

# Waits until the peer's record holds a line matching $1; prints it.
seen() {
  for _ in $(seq 1 "$(kx_polls "${2:-60}")"); do
    rm -f "$HOME/seen.info"
    echo "dump $HOME/seen" >&3
    for _ in $(seq 1 "$(kx_polls 100)"); do
      [ -f "$HOME/seen.info" ] && break
      sleep 0.05
    done
    if grep -m1 -- "$1" "$HOME/seen.text" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

kx_focus "$w"
eval "$(xdotool getwindowgeometry --shell "$w")"
# The program takes each click, and what it shows, before the next X event.
click() { xdotool mousemove $((X + WIDTH - $1)) $((Y + $2)) click 1; }
dock="$((WIDTH / 4))x$((HEIGHT / 2))+$((X + WIDTH - WIDTH / 4))+$((Y + 60))"
echo "xconsole: window ${WIDTH}x${HEIGHT}+${X}+${Y}"
# KX_XCONSOLE_EXPLORE=<prefix>: only pictures of the two panels, to measure
# the places below again after a change of the layout.
if [ -n "${KX_XCONSOLE_EXPLORE:-}" ]; then
  click 276 442
  kx_shot "$KX_XCONSOLE_EXPLORE-console.png"
  click 344 442
  kx_shot "$KX_XCONSOLE_EXPLORE-move.png"
  kx_focus "$w"
  xdotool key ctrl+q
  exit 0
fi

# The Console is a tab behind "Cuts / Layers" in the right dock, the third
# of the row under the layer list (the default layout on this screen,
# measured from the window's top right corner); its entry is under the
# message view.
echo clear >&3
click "${KX_CONSOLE_TAB_X:-276}" "${KX_CONSOLE_TAB_Y:-442}"
click "${KX_CONSOLE_ENTRY_X:-300}" "${KX_CONSOLE_ENTRY_Y:-360}"
xdotool type --delay 50 '$$'
xdotool key Return
seen '^\$\$$' >/dev/null || fail "typing \$\$ sent no \"\$\$\" line"
kx_settled root "$dock"
import -window root "$shot"
import -window root -crop "$dock" "$HOME/dock.png"

# The Move tab, then its Manage button: the editor opens over the window.
click "${KX_MOVE_TAB_X:-344}" "${KX_MOVE_TAB_Y:-442}"
click "${KX_MANAGE_X:-45}" "${KX_MANAGE_Y:-214}"
e=$(kx_find_window '^Saved Positions$' 100) || fail "Manage opened no editor"
kx_shot "$positions" "$e"
kx_focus "$e"
xdotool key Escape
kx_wait_gone '^Saved Positions$'

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=
echo "xconsole: ok (\$\$ sent from the console, the positions editor opened)"
