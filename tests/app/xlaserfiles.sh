#!/usr/bin/env bash
# The controller files panel in the real program on a virtual X server (no
# window manager): one Tarnix Pro device whose "CommPort" is the
# pseudo-terminal of a scripted Tarnix Pro (tarnixpeertool) holding the jobs
# alpha, beta and gamma. Refresh must ask the machine for "ls /jobs"; the
# first row selected and deleted (the confirmation answered with Y) must
# reach the machine as "rm /jobs/alpha.gcode". A screenshot of the window
# with the listed panel is left as xlaserfiles.png in the current folder,
# one after the deletion as xlaserfiles_after.png.
# Usage: xlaserfiles.sh <kestrelux binary> <tarnixpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shot="${KX_XLASERFILES_SHOT:-$PWD/xlaserfiles.png}"
after="${KX_XLASERFILES_AFTER:-$PWD/xlaserfiles_after.png}"

fail() { echo "xlaserfiles: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# This check starts the program as a user would, splash and all.
unset KX_NO_DEVICE_PROMPT KX_SPLASH_MINIMUM_MS
peer=
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" alpha beta gamma < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

# Waits until the peer's record holds a line matching $1; prints it.
seen() {
  for _ in $(seq 1 "$(kx_polls "${2:-60}")"); do
    rm -f "$HOME/seen"
    echo "dump $HOME/seen" >&3
    for _ in $(seq 1 "$(kx_polls 100)"); do
      [ -f "$HOME/seen" ] && break
      sleep 0.05
    done
    if grep -m1 -- "$1" "$HOME/seen" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

kx_start untitled "$bin" -d
# The streaming thread greets the controller with "G0" once the port is open.
seen '^G0$' >/dev/null || fail "the program never greeted the controller"
kx_settled
eval "$(xdotool getwindowgeometry --shell "$w")"
kx_focus "$w"

# The File List panel starts hidden: Window > File List shows it as a tab
# of the upper right dock, and its tab brings it to the front. Places are
# measured from the window's corners in the default layout on this screen
# (the menu entry from the top left, the rest from the top right).
xdotool key alt+w
kx_wait_popup "Alt+W opened no Window menu"
xdotool mousemove $((X + 332)) $((Y + 589)) click 1
kx_wait_no_popup "the Window menu did not close"
# The program takes each click, and what it shows, before the next X event.
click() { xdotool mousemove $((X + WIDTH - $1)) $((Y + $2)) click 1; }
click 274 442    # the "File List" tab
# The first row of the list, empty until the controller's listing arrives.
row="240x14+$((X + WIDTH - 476 - 120))+$((Y + 175 - 7))"
kx_settled root "$row"
before=$(kx_picture root "$row")
click 464 332    # Refresh
seen '^ls /jobs$' >/dev/null || fail "Refresh did not list the machine's jobs"
kx_wait_change "$before" "the listing did not fill the list" root "$row"
import -window root "$shot"
click 476 175    # the first row
click 464 370    # Delete
box=$(kx_find_window '^Delete file' 200) ||
  fail "Delete asked nothing"
kx_settled "$box"
kx_focus "$box"
xdotool key y
seen '^rm /jobs/alpha.gcode$' >/dev/null || fail "deleting the first job sent no \"rm /jobs/alpha.gcode\""
kx_wait_gone '^Delete file' "the question"
kx_settled
import -window root "$after"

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
echo "xlaserfiles: ok (listed, and \"rm /jobs/alpha.gcode\" sent)"
