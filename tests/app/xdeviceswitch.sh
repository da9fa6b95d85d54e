#!/usr/bin/env bash
# A device switch in the real program on a virtual X server (no window
# manager): the preferences writer names one GRBL device "Bench", 400 x 300
# mm, whose "CommPort" is the pseudo-terminal of a scripted GRBL
# (grblpeertool). The window must be named after the device, and 3 s after
# the controller's first greeting it must have had exactly one "$I": one
# connection for the device change. A screenshot of the laser panel's port
# combo is left as xdeviceswitch.png in the current folder.
# Usage: xdeviceswitch.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shot="${KX_XDEVICESWITCH_SHOT:-$PWD/xdeviceswitch.png}"

fail() { echo "xdeviceswitch: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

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
"$peertool" "$KX_SETTINGSFOLDER" 120 Bench < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
name=$(xdotool getwindowname "$w")
[ "$name" = "<untitled> - Bench — Kestrelux 1.0.00" ] || fail "window name is '$name'"

for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller with \$I"
kx_pause 3
# What the controller received so far.
rm -f "$HOME/seen.info"
echo "dump $HOME/seen" >&3
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -f "$HOME/seen.info" ] && break
  sleep 0.05
done
[ -f "$HOME/seen.info" ] || fail "the peer wrote no record"
ids=$(grep -c '^\$I$' "$HOME/seen.text" || true)
[ "$ids" = 1 ] || fail "the controller was greeted $ids times, not once"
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
echo "xdeviceswitch: ok (one \$I; '$name')"
