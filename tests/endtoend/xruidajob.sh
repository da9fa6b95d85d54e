#!/usr/bin/env bash
# A Ruida job in the real program on a virtual X server (no window
# manager), against a scripted Ruida controller on a UDP port of its own on
# 127.0.0.1 (dsppeertool writes the settings of one Ruida device, UDP to 127.0.0.1).
# The project opens from the command line; Alt+S starts the job: the peer
# receives the whole job file (it ends with D7) and the window reports
# "File send successful" (sent.png). Then Alt+Shift+S asks for the name the
# file is stored under (name.png); typed in lower case with a character
# outside printable ASCII, it is stored upper-cased without it.
# Screenshots are left in $KX_XRUIDAJOB_SHOTS (default: the current folder).
# Usage: xruidajob.sh <kestrelux binary> <dsppeertool binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
fixture="$4"
shots="${KX_XRUIDAJOB_SHOTS:-$PWD}"

fail() {
  echo "xruidajob: $*" >&2
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  cp "$HOME"/*.job "$HOME"/*.info "$shots/" 2>/dev/null || true
  exit 1
}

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

work="$HOME/work"
mkdir -p "$work"
cp "$fixture" "$work/square_and_circle.kstx2"
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
kx_own_ruida_ports
"$peertool" "$KX_SETTINGSFOLDER" "$kx_ruida_device_port" < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
peer_cmd() { echo "$*" >&3; }
dump() {
  rm -f "$HOME/$1.info"
  peer_cmd dump "$HOME/$1"
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$HOME/$1.info" ] && return 0
    sleep 0.05
  done
  fail "the peer wrote no record"
}
ended() { [ -s "$HOME/$1.job" ] && [ "$(tail -c 1 "$HOME/$1.job" | od -An -tx1 | tr -d ' ')" = d7 ]; }
grep_log() { grep -q "$1" "$log" 2>/dev/null; }

for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

"$bin" -d "$work/square_and_circle.kstx2" &
pid=$!
w=$(kx_find_window square_and_circle) || fail "the project did not open"
[ -n "$w" ] || fail "the project did not open"
# A job starts on a machine the window has found ready.
kx_log_has "$log" 'Machine state: Ready' || fail "the machine never became ready"
kx_focus "$w"
xdotool key alt+s
for _ in $(seq 1 "$(kx_bound 600)"); do
  dump run1
  ended run1 && break
  sleep 0.2
done
ended run1 || fail "the peer did not receive the whole job: $(cat "$HOME/run1.info")"
for _ in $(seq 1 "$(kx_polls 100)"); do
  grep_log 'File send successful' && break
  sleep 0.1
done
grep_log 'File send successful' || fail "the log lacks \"File send successful\""
kx_settled_shot "$w" "$shots/sent.png"
echo "xruidajob: the peer holds $(cat "$HOME/run1.info" | tr '\n' ' ')"

# 2. Send: the name prompt, then the stored file.
kx_focus "$w"
xdotool key alt+shift+s
d=$(kx_find_window "Enter a name for the target file" 200) || fail "no name prompt"
[ -n "$d" ] || fail "no name prompt"
prompt=$(kx_wait_settled "$d") || fail "the name prompt was never painted"
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 20 "büro7"
kx_wait_settled "$d" "$prompt" >/dev/null || fail "the name prompt did not show the typed name"
import -window root "$shots/name.png"
xdotool key Return
for _ in $(seq 1 "$(kx_bound 300)"); do
  dump send1
  grep -q "^files .*BRO7" "$HOME/send1.info" && break
  sleep 0.2
done
grep -q "^files .*BRO7" "$HOME/send1.info" || fail "the file was not stored as BRO7: $(cat "$HOME/send1.info")"
echo "xruidajob: after Send $(cat "$HOME/send1.info" | tr '\n' ' ')"
