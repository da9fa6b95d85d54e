#!/usr/bin/env bash
# Jogging and framing from the keyboard in the real program on a virtual X
# server (no window manager): one GRBL device "Bench" (grblpeertool with
# "EnableGrblJCommand" on) and the fixture project. With Num Lock on, a
# click on an empty spot of the canvas gives it the keyboard; keypad 6 must
# reach the controller as a "$J=" jog line, and Alt+R (Frame) as a frame
# that begins "G00 G17 G40 G21 G54" (on the wire without its blanks, as
# the streaming thread sends G-code to GRBL). A screenshot is left as xjog.png in the
# current folder.
# Usage: xjog.sh <kestrelux binary> <grblpeertool binary> <project>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
fixture="$4"
shot="${KX_XJOG_SHOT:-$PWD/xjog.png}"

fail() { echo "xjog: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 120 Bench jog < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

cp "$fixture" "$HOME/jog.kstx2"
"$bin" -d "$HOME/jog.kstx2" &
pid=$!
w=$(kx_find_window '^jog - ') || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller with \$I"
kx_pause 2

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

echo clear >&3
kx_focus "$w"
# An empty spot of the canvas: the window's middle, right of the shapes'
# corner of the bed.
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool key Num_Lock
xdotool mousemove $((X + WIDTH / 2 - 100)) $((Y + HEIGHT / 2 - 120)) click 1
kx_pause 0.3
xdotool key KP_6
jog=$(seen '^\$J=') || fail "keypad 6 sent no jog line"

# Frame is disabled while the jog still runs (until the status poll has seen
# the machine idle again), and a fast build gets here before that: press
# again, as a user would, until the frame goes out.
echo clear >&3
frame=
for _ in $(seq 1 10); do
  xdotool key alt+r
  frame=$(seen '^G00 *G17 *G40 *G21 *G54' 10) && break
done
[ -n "$frame" ] || fail "Alt+R sent no frame; the controller got: $(tr '\n' '|' < "$HOME/seen.text")"
xdotool key Num_Lock

# The Move panel is a tab behind "Cuts / Layers" in the right dock: its tab
# is the second of the row under the layer list (the default layout on this
# screen, measured from the window's top right corner). The dock changes
# when the tab is clicked.
dock="$((WIDTH / 4))x$((HEIGHT / 3))+$((X + WIDTH - WIDTH / 4))+$((Y + 100))"
import -window root -crop "$dock" "$HOME/before.png"
echo "xjog: window ${WIDTH}x${HEIGHT}+${X}+${Y}; Move tab at $((X + WIDTH - 344)),$((Y + 442))"
xdotool mousemove $((X + WIDTH - 344)) $((Y + 442)) click 1
kx_pause 0.5
import -window root -crop "$dock" "$HOME/after.png"
changed=$(compare -metric AE "$HOME/before.png" "$HOME/after.png" null: 2>&1 || true)
[ "${changed%% *}" -gt 1000 ] 2>/dev/null || fail "clicking the Move tab changed nothing in the dock ($changed pixels)"

import -window root "$shot"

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
echo "xjog: ok ('$jog'; '$frame')"
