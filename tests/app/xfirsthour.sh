#!/usr/bin/env bash
# What a new user meets first, in the real program on virtual X servers
# without a window manager.
# 1. A fresh home (no settings at all) on screens of 1280 x 800, 1600 x 1000
#    and 1920 x 1080: the main window lies inside the screen, and one dialog
#    is open, the device list ("Devices"), not the quick help beside it.
#    On 1600 x 1000 the device question is then answered with the dummy
#    machine, and only then does the quick help open.
# 2. On 1600 x 1000 with one GRBL device on a scripted controller
#    (grblpeertool) that homes at connect: Alt+R (Frame) puts the frame's
#    lines on the wire and the status line returns to "Ready"; Alt+S
#    (Start) on a slowly paced controller, then Ctrl+Cancel (Stop), ends
#    with "Job stopped after" and never "completed".
# Screenshots xfirsthour-*.png are left in the current folder (or
# $KX_XSHOT_DIR).
# Usage: xfirsthour.sh <kestrelux binary> <grblpeertool binary> <project>
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  for size in 1280x800 1600x1000 1920x1080; do
    "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 ${size}x24" "$0" --inside fresh "$size" "$@"
  done
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1600x1000x24" "$0" --inside machine 1600x1000 "$@"
fi
part="$2"
size="$3"
bin="$4"
peertool="$5"
fixture="$6"
shots="${KX_XSHOT_DIR:-$PWD}"
screen_w="${size%x*}"
screen_h="${size#*x}"

fail() { echo "xfirsthour ($part $size): $*" >&2; [ -f "${log:-}" ] && tail -40 "$log" >&2; exit 1; }
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

# Keep off the command port of a user's own copy.
export KX_COMMAND_PORT=0
HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); XDG_STATE_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME XDG_STATE_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_STATE_HOME"' EXIT
log="$HOME/Documents/KestreluxLog.txt"

find_window() { kx_find_window "$1" 200; }
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# Fails unless the window $1 lies inside the screen.
inside_screen() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
    fail "the window is ${WIDTH}x${HEIGHT}+${X}+${Y} on a ${size} screen"
}
keys_to() {
  local name="$1"; shift
  for _ in $(seq 1 "$(kx_polls 20)"); do
    local win
    win=$(find_window "$name") || return 1
    if [ -n "$win" ] && kx_take_focus "$win"; then
      xdotool key "$@"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
quit_program() {
  kx_take_focus "$1" && xdotool key ctrl+q || true
  for _ in $(seq 1 "$(kx_polls 300)"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after Ctrl+Q"
  rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "the program ended with $rc"
}

if [ "$part" = fresh ]; then
  "$bin" &
  pid=$!
  d=$(find_window '^Devices$') || fail "no device list appeared"
  [ -n "$d" ] || fail "no device list appeared"
  sleep 1
  [ "$(visible 'Help and Notes')" = 0 ] || fail "the quick help opened beside the device list"
  main=$(find_window 'Kestrelux|untitled') || fail "no main window"
  inside_screen "$main"
  import -window root "$shots/xfirsthour-fresh-$size.png"
  if [ "$size" = 1600x1000 ]; then
    keys_to '^Devices$' Escape || fail "the device list took no keys"
    find_window 'Device Setup Required' >/dev/null || fail "no device question"
    [ "$(visible 'Help and Notes')" = 0 ] || fail "the quick help opened beside the device question"
    keys_to 'Device Setup Required' Tab space || fail "the question took no keys"   # the dummy machine
    h=$(find_window 'Help and Notes') || fail "the quick help never came"
    [ -n "$h" ] || fail "the quick help never came"
    sleep 0.5
    import -window root "$shots/xfirsthour-help-$size.png"
    main=$(find_window 'No Machine') || fail "the window does not show the dummy machine"
    # The quick help is modal: the window takes keys again once it is closed.
    keys_to 'Help and Notes' Escape || fail "the quick help took no keys"
    for _ in $(seq 1 "$(kx_polls 300)"); do
      [ "$(visible 'Help and Notes')" = 0 ] && break
      sleep 0.1
    done
    [ "$(visible 'Help and Notes')" = 0 ] || fail "the quick help did not close on Escape"
  else
    keys_to '^Devices$' Escape || fail "the device list took no keys"
    keys_to 'Device Setup Required' Tab Tab space || fail "the question took no keys"   # quit
    for _ in $(seq 1 "$(kx_polls 300)"); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "Quit did not end the program"
    wait "$pid" || true
    pid=
    echo "xfirsthour ($part $size): ok"
    exit 0
  fi
  quit_program "$main"
  echo "xfirsthour ($part $size): ok"
  exit 0
fi

# ---- the machine ----
mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 120 Bench < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

cp "$fixture" "$HOME/first.kstx2"
"$bin" -d "$HOME/first.kstx2" &
pid=$!
w=$(kx_find_window '^first - ' 200) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
inside_screen "$w"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller"

# Waits until the peer's record holds a line matching $1; prints the count.
seen() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    rm -f "$HOME/seen.info"
    echo "dump $HOME/seen" >&3
    for _ in $(seq 1 "$(kx_polls 100)"); do
      [ -f "$HOME/seen.info" ] && break
      sleep 0.05
    done
    local n
    n=$(grep -c -- "$1" "$HOME/seen.text" 2>/dev/null || true)
    if [ "${n:-0}" -ge "${2:-1}" ]; then
      echo "$n"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# Waits until the log holds a line matching $1.
logged() {
  for _ in $(seq 1 "$(kx_polls 300)"); do
    grep -q -- "$1" "$log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

seen '^\$H' >/dev/null || fail "the controller was not homed at connect"
logged 'Machine state: Ready' || fail "the status line never read Ready"
echo clear >&3
kx_focus "$w"
xdotool key alt+r
seen '^G1' 4 >/dev/null || fail "Frame put no frame on the wire; the controller got: $(tr '\n' '|' < "$HOME/seen.text")"
grep -q 'could not be sent' "$log" && fail "the frame was reported as not sent"
last_state() { grep 'Machine state:' "$log" | tail -1; }
for _ in $(seq 1 "$(kx_polls 300)"); do
  last_state | grep -q 'Ready' && break
  sleep 0.1
done
last_state | grep -q 'Ready' || fail "the status line did not return to Ready after the frame: $(last_state)"
import -window root "$shots/xfirsthour-framed.png"

echo "rate 5" >&3
echo clear >&3
# The frame was a short stream of its own that did complete: only what the
# log says from here on is the job's.
job_start=$(($(wc -l < "$log") + 1))
kx_focus "$w"
xdotool key alt+s
seen '^G1' 3 >/dev/null || fail "Start streamed nothing"
logged 'Machine state: Busy' || fail "the status line never read Busy"
import -window root "$shots/xfirsthour-running.png"
kx_focus "$w"
xdotool key ctrl+Cancel
logged 'Status text: Job stopped after' || fail "Stop did not end with 'Job stopped after'"
tail -n +"$job_start" "$log" | grep -q 'Status text: Stream completed' && fail "a stopped job was reported as completed"
sleep 1
import -window root "$shots/xfirsthour-stopped.png"
echo "rate 1000" >&3

quit_program "$w"
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=
echo "xfirsthour ($part $size): ok"
