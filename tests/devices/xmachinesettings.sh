#!/usr/bin/env bash
# Machine Settings in the real program on a virtual X server (no window
# manager), against a scripted GRBL on a pseudo-terminal (grblpeertool).
#  1. Edit > Machine Settings opens the editor, which reads "$$" into its
#     tree: "Controller settings read successfully" (machinesettings.png).
#  2. Calibrate Axis: X moved 198 of 200 requested; the list reads
#     "X: 80 -> 80.8081" (calibrateaxis.png); Write sends "$100=80.808081"
#     and the editor backs up and reads again.
#  3. Write: another backup in backup/machine_settings/<device identifier>/.
#  4. OK closes the editor without a question (nothing is left unwritten).
# Screenshots are left in $KX_XMACHINESETTINGS_SHOTS (default: the current
# folder).
# Usage: xmachinesettings.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XMACHINESETTINGS_SHOTS:-$PWD}"

fail() {
  echo "xmachinesettings: $*" >&2
  kx_stacks "${pid:-}"
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  cp "$HOME"/*.text "$shots/" 2>/dev/null || true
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
log="$HOME/Documents/KestreluxLog.txt"
backups="$KX_SETTINGSFOLDER/backup/machine_settings"

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 240 < "$HOME/peer.cmd" > "$HOME/peer.out" &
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
count_log() { grep -c "$1" "$log" 2>/dev/null || true; }
wait_log() {
  for _ in $(seq 1 "$(kx_bound $(($2 * 10)))"); do
    [ "$(count_log "$1")" -ge "${3:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}
count_backups() { find "$backups" -name '*.kxset' -type f 2>/dev/null | wc -l; }
# Clicks a point given from the dialog's bottom-right corner.
click_from_corner() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + WIDTH - $2)) $((Y + HEIGHT - $3)) click 1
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
# A controller with the usual settings (steps, rates, travel, masks).
for s in "0 10" "1 25" "2 0" "3 5" "4 0" "5 0" "6 0" "10 1" "11 0.010" "12 0.002" "13 0" "20 0" "21 0" "22 1" \
         "23 3" "24 25.000" "25 500.000" "26 250" "27 1.000" "30 1000" "31 0" "32 1" \
         "100 80.000" "101 80.000" "102 400.000" "111 5000.000" "112 500.000" "120 10.000" "121 10.000" \
         "122 10.000" "130 400.000" "131 300.000" "132 50.000"; do
  peer_cmd setting $s
done
# The peer takes its commands in order: once it has written a record, it
# has taken every setting before it.
dump settings

# 1. Edit > Machine Settings: from the top of the Edit menu, Up comes round
#    to its last entry, Machine Settings (a GRBL shows no Get Controller
#    Info below it).
shown=$(kx_windows "$pid")
kx_focus "$w"
xdotool key alt+e
menu=$(kx_wait_new_window "$pid" "$shown") || fail "the Edit menu did not open"
xdotool key Up
[ -n "${KX_XMACHINESETTINGS_MENU_SHOT:-}" ] && kx_settled_shot "$menu" "$shots/machinesettings-menu.png"
xdotool key Return
m=$(kx_find_window '^Machine Settings$' 200) ||
  fail "no 'Machine Settings' window"
wait_log 'machine settings: Controller settings read successfully' 60 || fail "the editor read no settings"
kx_settled_shot "$m" "$shots/machinesettings.png"

# 2. Calibrate Axis (row 0, column 2 of the buttons: the middle one).
click_from_corner "$m" 242 84
c=$(kx_find_window '^Calibrate Axis$' 200) ||
  fail "no 'Calibrate Axis' window"
kx_wait_settled "$c" >/dev/null || fail "the calibration dialog was never painted"
# The requested distance has the focus: 200, then the actual distance.
kx_focus "$c"
xdotool key ctrl+a
xdotool type --delay 20 200
xdotool key Tab ctrl+a
xdotool type --delay 20 198
xdotool key Tab   # on to Write, which the change enabled
kx_settled_shot "$c" "$shots/calibrateaxis.png"
peer_cmd clear
before=$(count_backups)
xdotool key space
wait_log 'machine settings: Controller settings read successfully' 60 2 || fail "the editor did not read again"
dump calibrated
grep -qx '\$100=80.808081' "$HOME/calibrated.text" || fail "the controller got no \"\$100=80.808081\""
[ "$(count_backups)" -gt "$before" ] || fail "the calibration made no backup"

# 3. Write (row 1, column 3: the right one) backs up again.
# Backups within one second share a name: the next one waits for the clock
# to pass the second of the newest.
newest=$(find "$backups" -name '*.kxset' -type f -printf '%T@\n' | sort -n | tail -1)
for _ in $(seq 1 "$(kx_polls 40)"); do
  awk -v t="${newest%.*}" -v now="$(date +%s)" 'BEGIN { exit !(now > t) }' && break
  sleep 0.05
done
before=$(count_backups)
click_from_corner "$m" 85 52
wait_log 'machine settings: Controller settings written successfully' 60 || fail "Write wrote nothing"
[ "$(count_backups)" -gt "$before" ] || fail "Write made no backup"
ls "$backups"/*/ | grep -Eq '^[0-9]{8}_[0-9]{6}\.kxset$' || fail "the backup is not named by its time"
jq -e '.Name == "GRBL" and (.Settings | length) > 0' "$(find "$backups" -name '*.kxset' | head -1)" >/dev/null ||
  fail "the backup is not a GRBL settings file"

# 4. OK asks nothing and closes.
kx_focus "$m"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Machine Settings$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Machine Settings$' >/dev/null 2>&1 && fail "OK did not close the editor"

kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo quit >&3
exec 3>&-
echo "xmachinesettings: passed"
