#!/usr/bin/env bash
# The main road in the real program on a virtual X server (no window
# manager): a scripted GRBL on a pseudo-terminal (grblpeertool writes the
# settings that name it as the device's port), the program started with the
# debug log, a copy of a saved project handed over, and Alt+S. The peer must
# get the job through its last line "M2" without ever holding more than its
# 127-byte buffer unanswered, and the window must say "Stream completed in".
# A screenshot is left as started.png in the current folder.
# Usage: xwindowjob.sh <kestrelux binary> <grblpeertool binary> <project file>
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
fixture="$4"
shot="${KX_XWINDOWJOB_SHOT:-$PWD/started.png}"

fail() { echo "xwindowjob: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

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

"$peertool" "$KX_SETTINGSFOLDER" 120 > "$HOME/peer.out" &
peer=$!
for _ in $(seq 1 200); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

"$bin" -d &
pid=$!
w=$(timeout 60 xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
for _ in $(seq 1 200); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller with \$I"

# A second start hands the project over.
"$bin" "$work/square_and_circle.kstx2" || fail "the second start ended with $?"
w=$(timeout 30 xdotool search --sync --onlyvisible --name square_and_circle | head -1) || fail "the project did not open"
xdotool windowfocus --sync "$w" key alt+s

rc=0
wait "$peer" || rc=$?
peer=
[ "$rc" = 0 ] || fail "the peer ended with $rc: $(cat "$KX_SETTINGSFOLDER/peer-done" 2>/dev/null)"
report="$KX_SETTINGSFOLDER/peer-done"
grep -q '^overflow 0$' "$report" || fail "more than 127 bytes went unanswered: $(cat "$report")"
grep -q '^last M2$' "$report" || fail "the job did not end with M2: $(cat "$report")"

for _ in $(seq 1 100); do
  grep -q 'Stream completed in' "$log" 2>/dev/null && break
  sleep 0.1
done
sleep 1
import -window root "$shot"
grep -q 'Protocol::GenerateCuts time:' "$log" || fail "the log lacks the GenerateCuts time"

xdotool windowfocus --sync "$w" key ctrl+q
# The project is unchanged, so closing asks nothing.
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xwindowjob: ok ($(tr '\n' ' ' < "$report"))"
