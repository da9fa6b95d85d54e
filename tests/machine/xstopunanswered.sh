#!/usr/bin/env bash
# Stop reaches a GRBL-like controller that leaves a line unanswered, in the
# real program on a virtual X server (no window manager), against a
# scripted GRBL on a pseudo-terminal (grblpeertool): the controller answers
# no empty line and holds the answer to "$H" for minutes. Home (given a key
# in "hotkeys.json") puts "$H" on the wire and leaves the machine busy;
# Stop (another key) must still put the soft reset on the wire, and Home
# then works again. xstopunanswered.png is left in the current folder.
# Usage: xstopunanswered.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shot="${KX_XSTOPUNANSWERED_SHOT:-$PWD/xstopunanswered.png}"

fail() { echo "xstopunanswered: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
peer=

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 240 < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{"actionHome_Laser": "Ctrl+Alt+H", "actionStop_Laser": "Ctrl+Alt+S"}
JSON

# Writes the peer's record to $HOME/rx.* and waits for it.
record() {
  rm -f "$HOME/rx.info"
  echo "dump $HOME/rx" >&3
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$HOME/rx.info" ] && return 0
    sleep 0.05
  done
  return 1
}
homes() { record && { LC_ALL=C grep -a -c '^\$H$' "$HOME/rx.text" 2>/dev/null || true; }; }
resets() { record && sed -n 's/^resets //p' "$HOME/rx.info"; }
wait_for() {
  for _ in $(seq 1 "$(kx_polls 200)"); do
    [ "$("$1")" -ge "$2" ] && return 0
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
echo "bare 1" >&3
echo "homing 600000" >&3

kx_focus "$w"
xdotool key ctrl+alt+h
wait_for homes 1 || fail "Home did not put \$H on the wire"
# A reset before Stop would be an event that must not come: it is given a
# second to show.
kx_pause 1
[ "$(resets)" = 0 ] || fail "the controller was reset before Stop"
kx_focus "$w"
xdotool key ctrl+alt+s
wait_for resets 1 || fail "Stop did not reach the controller while \$H was unanswered"
import -window root "$shot"

# The machine is free again: Home reaches the wire once more.
echo "homing 0" >&3
for _ in $(seq 1 "$(kx_polls 100)"); do
  kx_focus "$w"
  xdotool key ctrl+alt+h
  [ "$(homes)" -ge 2 ] && break
  sleep 0.3
done
[ "$(homes)" -ge 2 ] || fail "Home did not reach the controller after the stop"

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
echo "xstopunanswered: passed"
