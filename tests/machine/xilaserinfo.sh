#!/usr/bin/env bash
# The iLaser's device information in the real program on a virtual X server
# (no window manager), against a scripted iLaser on a pseudo-terminal
# (grblpeertool ... ilaser): the command (given a key in "hotkeys.json")
# opens "iLaser", which asks the machine once for its information (0xB2)
# and its sensors (0xB1); a click on Refresh asks again, one on OK closes
# it. ilaserinfo.png shows
# the answers (model "iLaser 4", versions, three temperatures).
# Screenshots are left in $KX_XILASER_SHOTS (default: the current folder).
# Usage: xilaserinfo.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XILASER_SHOTS:-$PWD}"

fail() { echo "xilaserinfo: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 240 "" ilaser < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{"actionILaser_Device_Information": "Ctrl+Alt+I"}
JSON

# How many times the machine was asked the query byte $1 (b1 or b2).
asked() {
  rm -f "$HOME/rx.info"
  echo "dump $HOME/rx" >&3
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$HOME/rx.info" ] && break
    sleep 0.05
  done
  LC_ALL=C grep -a -c "^$(printf "\\x$1")\$" "$HOME/rx.text" 2>/dev/null || true
}
# Clicks a point of window $1 given from its bottom edge ($3 up) and, with
# $2 empty, its middle, else $2 from its right edge.
click_at() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local x=$((X + WIDTH / 2))
  [ -n "$2" ] && x=$((X + WIDTH - $2))
  xdotool mousemove "$x" $((Y + HEIGHT - $3)) click 1
}
wait_asked() {
  for _ in $(seq 1 "$(kx_polls 200)"); do
    [ "$(asked "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller"
log="$HOME/Documents/KestreluxLog.txt"
kx_log_has "$log" 'Machine state: Ready' || fail "the machine never became ready"

kx_focus "$w"
xdotool key ctrl+alt+i
d=$(kx_find_window '^iLaser$' 200) || fail "no 'iLaser' window"
[ -n "$d" ] || fail "no 'iLaser' window"
wait_asked b2 1 || fail "the dialog never asked for the information (0xB2)"
wait_asked b1 1 || fail "the dialog never asked for the sensors (0xB1)"
kx_settled_shot "$d" "$shots/ilaserinfo.png"
click_at "$d" "" 67
wait_asked b2 2 || fail "Refresh did not ask again"
wait_asked b1 2 || fail "Refresh did not ask for the sensors again"
# The answers shown again before OK.
kx_wait_settled "$d" >/dev/null || true
click_at "$d" 50 23
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^iLaser$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^iLaser$' >/dev/null 2>&1 && fail "OK did not close the dialog"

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
echo "xilaserinfo: passed"
