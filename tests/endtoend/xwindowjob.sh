#!/usr/bin/env bash
# The main road in the real program on a virtual X server (no window
# manager), against a scripted GRBL on a pseudo-terminal that answers about
# 40 lines a second (grblpeertool writes the settings that name it as the
# device's port and takes commands on its input). Each step clears the
# peer's record first.
#  1. A second start hands a saved project over; Alt+S runs it. While it runs
#     the status line reads "Busy : 0:0N" with its bar (busy.png); the peer
#     gets the job through "M2" without overflowing its 127-byte buffer; the
#     window then reads "Ready" and "Stream completed in 0:0N" (done.png).
#  2. Alt+Shift+L saves the job through the "Save GCode" dialog; the file, put
#     on the wire as the streaming thread does, equals what the peer got.
#  3. Alt+S again; Pause sends "!", Pause again "~"; Ctrl+Cancel sends the
#     soft reset 0x18 and the window's stop sequence follows without a line
#     running into the controller's alarm lock ("error:9"); the window ends
#     at "Ready" with the button reading "Pause" (stopped.png).
# Screenshots are left in $KX_XWINDOWJOB_SHOTS (default: the current folder).
# Usage: xwindowjob.sh <kestrelux binary> <grblpeertool binary> <project file>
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
shots="${KX_XWINDOWJOB_SHOTS:-$PWD}"

# On failure the peer's records and the saved file are left beside the
# screenshots.
fail() {
  echo "xwindowjob: $*" >&2
  kx_stacks "${pid:-}"
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  cp "$HOME"/*.text "$HOME"/*.rt "$HOME"/*.info "$HOME"/*.wire "$HOME"/work/*.gc "$shots/" 2>/dev/null || true
  exit 1
}

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
# The start-up device prompt is checked by xdeviceprompt.sh.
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
"$peertool" "$KX_SETTINGSFOLDER" 240 < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
peer_cmd() { echo "$*" >&3; }
# Writes the peer's record to $HOME/<name>.{text,rt,info} and waits for it.
dump() {
  rm -f "$HOME/$1.info"
  peer_cmd dump "$HOME/$1"
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$HOME/$1.info" ] && return 0
    sleep 0.05
  done
  fail "the peer wrote no record"
}
info() { sed -n "s/^$2 //p" "$HOME/$1.info"; }
# Waits until the peer's record satisfies a test on it ($1 names the dump).
wait_peer() {
  local name="$1" seconds="$2"; shift 2
  for _ in $(seq 1 "$(kx_bound $((seconds * 5)))"); do
    dump "$name"
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
has_rt() { grep -q "$(printf "$2")" "$HOME/$1.rt" 2>/dev/null; }
ended() { [ "$(info "$1" last)" = M2 ]; }
grep_log() { grep -q "$1" "$log" 2>/dev/null; }
count_log() { grep -c "$1" "$log" 2>/dev/null || true; }
wait_log() {
  for _ in $(seq 1 "$(kx_bound $(($2 * 10)))"); do
    [ "$(count_log "$1")" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}
# The streaming thread's debug line at the end of every stream.
streamed='avg lines per second'

focus_key() {
  kx_focus "$w"
  xdotool key "$@"
}

for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller with \$I"
# The greeting answered in full before the line slows down.
wait_log 'Machine state: Ready' 60 || fail "the machine never became ready"
peer_cmd rate 40

# 1. Run the project.
"$bin" "$work/square_and_circle.kstx2" || fail "the second start ended with $?"
w=$(kx_find_window square_and_circle 200) || fail "the project did not open"
peer_cmd clear
streams=$(count_log "$streamed")
focus_key alt+s
# A running job's status line shows its time and bar, and the picture never
# stops changing: taken a short paint's time after the machine turned busy.
wait_log 'Machine state: Busy' 60 || fail "the machine never turned busy"
kx_pause 0.3
import -window root "$shots/busy.png"
wait_peer run1 120 ended run1 || fail "the job did not end with M2: $(cat "$HOME/run1.info")"
[ "$(info run1 overflow)" = 0 ] || fail "more than 127 bytes went unanswered: $(cat "$HOME/run1.info")"
wait_log "$streamed" 10 $((streams + 1)) || fail "the stream never ended"
wait_log 'Status text: Stream completed' 20 || fail "the window did not say the stream completed"
kx_settled_shot "$w" "$shots/done.png"
grep_log 'Protocol::GenerateCuts time:' || fail "the log lacks the GenerateCuts time"

# 2. Save the job as a machine file.
saved="$HOME/work/saved-job.gc"
peer_cmd clear
focus_key alt+shift+l
d=$(kx_find_window "Save GCode" 200) || fail "no save dialog"
[ -n "$d" ] || fail "no save dialog"
kx_wait_settled "$d" >/dev/null || fail "the save dialog was never painted"
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 20 "$saved"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -f "$saved" ] && break
  sleep 0.1
done
[ -f "$saved" ] || fail "the machine file was not written"
# The file is written beside and renamed: once it is there, it is whole.
peer_cmd wire "$saved" "$HOME/saved.wire"
for _ in $(seq 1 "$(kx_polls 50)"); do
  [ -f "$HOME/saved.wire" ] && break
  sleep 0.1
done
cmp "$HOME/saved.wire" "$HOME/run1.text" || fail "the saved file is not the job the peer received"

# 3. Pause, resume and stop a second run. The peer answers slower for it:
# at 40 lines a second the job's 146 lines took under four seconds, and on a
# loaded machine the keys and the waits between them took as long, so the
# job had ended before Stop and there was nothing left to stop.
peer_cmd clear
peer_cmd rate 5
streams=$(count_log "$streamed")
focus_key alt+s
wait_peer run2 20 test -s "$HOME/run2.text" || fail "the second run did not start"
# Pause acts on a job the window knows to be running.
wait_log 'Machine state: Busy' 20 2 || fail "the second run did not turn the machine busy"
focus_key Pause
wait_peer run2 10 has_rt run2 '!' || fail "Pause sent no feed hold"
focus_key Pause
wait_peer run2 10 has_rt run2 '~' || fail "the second Pause sent no resume"
readies=$(count_log 'Machine state: Ready')
focus_key ctrl+Cancel
wait_peer run2 10 has_rt run2 '\x18' || fail "Stop sent no soft reset"
wait_log "$streamed" 20 $((streams + 1)) || fail "the stopped job never ended"
# The stop sequence has run once the window reads Ready again and the
# peer's record of lines has stopped growing.
wait_log 'Machine state: Ready' 20 $((readies + 1)) || fail "the window did not come back to Ready after Stop"
lines=
for _ in $(seq 1 "$(kx_polls 50)"); do
  dump run2
  [ "$(md5sum < "$HOME/run2.text")" = "$lines" ] && break
  lines=$(md5sum < "$HOME/run2.text")
  sleep 0.3
done
[ "$(info run2 lockedout)" = 0 ] || fail "a line ran into the alarm lock: $(cat "$HOME/run2.info")"
[ "$(info run2 last)" != M2 ] || fail "the stopped job ran to its end"
import -window root "$shots/stopped.png"

focus_key ctrl+q
# The project is unchanged, so closing asks nothing.
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
peer_cmd quit
exec 3>&-
wait "$peer" || true
peer=
echo "xwindowjob: ok ($(tr '\n' ' ' < "$HOME/run1.info"))"
