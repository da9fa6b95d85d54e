#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) and checks
# what a user sees first: the window, its name and size, the command port,
# the hand-over of a missing file from a second start (and its message), the
# debug log and the exit by Ctrl+Q. A screenshot of the screen is left as xsmoke.png in the current
# folder. Usage: xsmoke.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shot="${KX_XSMOKE_SHOT:-$PWD/xsmoke.png}"

fail() { echo "xsmoke: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
# The start-up device prompt is checked by xdeviceprompt.sh.
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

# A command port of the check's own, not the user's copy's 19840.
kx_own_command_port
"$bin" -d &
pid=$!

w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"

info=$(xwininfo -id "$w")
width=$(echo "$info" | sed -n 's/.*Width: *//p')
height=$(echo "$info" | sed -n 's/.*Height: *//p')
[ "$width" = 1722 ] && [ "$height" = 883 ] || fail "window is ${width} x ${height}, not 1722 x 883"

name=$(xdotool getwindowname "$w")
[ "$name" = "<untitled> — Kestrelux 1.0.00" ] || fail "window name is '$name'"

# A first start: the quick help opens over the window, modal, on its usage
# page. It is in the picture, as a new user sees it, and Escape closes it.
help=$(kx_find_window '^Help and Notes' 200) ||
  fail "no quick help at the first start"
[ -n "$help" ] || fail "no quick help at the first start"
# Let the window paint before the picture is taken.
kx_pause 1
import -window root "$shot"
kx_focus "$help"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Help and Notes' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Help and Notes' >/dev/null 2>&1 && fail "the quick help did not close on Escape"

kx_wait_port_owner "$KX_COMMAND_PORT" "$pid" || fail "the started program does not hold its command port"
ss -uln | grep -q "127\.0\.0\.1:$KX_COMMAND_PORT " || fail "the command port is not bound to 127.0.0.1:$KX_COMMAND_PORT"

# A second start hands its file over and ends at once.
start=$(date +%s%N)
(cd /tmp && "$bin" a.kstx2) || fail "the second start ended with $?"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "xsmoke: hand-over took ${elapsed} ms"
[ "$elapsed" -lt "$(kx_bound 30000)" ] || fail "the hand-over took ${elapsed} ms"

log="$HOME/Documents/KestreluxLog.txt"
for i in $(seq 1 "$(kx_polls 100)"); do
  grep -q '/tmp/a.kstx2' "$log" 2>/dev/null && break
  sleep 0.05
done

# The handed-over file does not exist: the window says so, and the box is
# answered before the program is closed.
box=$(kx_find_window 'Project not found' 200) || fail "no 'Project not found' box"
kx_focus "$box"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name 'Project not found' >/dev/null 2>&1 || break
  sleep 0.05
done

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
[ "$rc" = 0 ] || fail "the program ended with $rc"
pid=

[ -f "$HOME/.config/Kestrelux/prefs.ini" ] || fail "prefs.ini was not written: $(find "$HOME" -name 'prefs.ini*')"

[ -f "$log" ] || fail "no debug log"
grep -q '/tmp/a.kstx2' "$log" || fail "the log does not name the handed-over file"
bad=$(grep -Ev '^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  [DWCFI]: ' "$log" || true)
[ -z "$bad" ] || fail "log lines of the wrong form: $bad"
last=0
for step in "Mutex created" "Splash shown" "UI initialized" "Main window created" "Main window shown"; do
  line=$(grep -n -F "D: $step" "$log" | head -1 | cut -d: -f1)
  [ -n "$line" ] || fail "the log lacks '$step'"
  [ "$line" -gt "$last" ] || fail "'$step' is out of order"
  last=$line
done
echo "xsmoke: ok"
