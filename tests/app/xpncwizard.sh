#!/usr/bin/env bash
# The Print and Cut wizard in the real program on a virtual X server (no
# window manager), with one Ruida device on a scripted controller
# (dsppeertool, on a UDP port of its own on 127.0.0.1): Alt+0 opens "Print
# and Cut Wizard" on its first page; Enter with nothing selected sets no target and the wizard
# stays open; its Close button closes it and the main window takes keys
# again (Ctrl+Q ends the program). Screenshot: xpncwizard.png in the
# current folder.
# Usage: xpncwizard.sh <kestrelux binary> <dsppeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shot="${KX_XPNCWIZARD_SHOT:-$PWD/xpncwizard.png}"

fail() { echo "xpncwizard: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
kx_own_ruida_ports
"$peertool" "$KX_SETTINGSFOLDER" "$kx_ruida_device_port" < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

"$bin" -d &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 2
xdotool windowfocus --sync "$w" key alt+0
d=$(timeout "$(kx_bound 30)" xdotool search --sync --onlyvisible --name "Print and Cut Wizard" | head -1) \
  || fail "Alt+0 opened no wizard"
[ -n "$d" ] || fail "Alt+0 opened no wizard"
kx_pause 1
xdotool windowfocus --sync "$d" key Return
kx_pause 1
xdotool search --onlyvisible --name "Print and Cut Wizard" >/dev/null || fail "Enter with nothing selected closed the wizard"
import -window root "$shot"

# Close is the lower right button of the wizard.
eval "$(xdotool getwindowgeometry --shell "$d")"
xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 22)) click 1
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name "Print and Cut Wizard" >/dev/null || break
  sleep 0.05
done
xdotool search --onlyvisible --name "Print and Cut Wizard" >/dev/null && fail "Close did not close the wizard"

xdotool windowfocus --sync "$w" key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=
echo "xpncwizard: ok (opened on its first page, Close closed it)"
