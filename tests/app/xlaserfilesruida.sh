#!/usr/bin/env bash
# The File List panel in the real program on a virtual X server (no window
# manager) against a scripted Ruida controller on a UDP port of its own on
# 127.0.0.1 (dsppeertool) holding the jobs ALPHA, BRAVO and CHARLIE. Refresh must list
# the three; the first and the third row selected and deleted with Shift
# held (no question) must reach the controller as two deletions, the third
# file first, and leave BRAVO. Screenshots: xlaserfilesruida.png (listed)
# and xlaserfilesruida_after.png in the current folder.
# Usage: xlaserfilesruida.sh <kestrelux binary> <dsppeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shot="${KX_XLASERFILES_SHOT:-$PWD/xlaserfilesruida.png}"
after="${KX_XLASERFILES_AFTER:-$PWD/xlaserfilesruida_after.png}"

fail() {
  echo "xlaserfilesruida: $*" >&2
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  [ -f "$HOME/peer.log" ] && cat "$HOME/peer.log" >&2
  exit 1
}

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# The program shows its splash as long as it would for a user.
unset KX_SPLASH_MINIMUM_MS
peer=
log="$HOME/Documents/KestreluxLog.txt"

mkfifo "$HOME/peer.cmd"
kx_own_ruida_ports
"$peertool" "$KX_SETTINGSFOLDER" "$kx_ruida_device_port" < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
echo "store ALPHA,BRAVO,CHARLIE" >&3
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -q '^stored 3$' "$HOME/peer.out" 2>/dev/null && break
  sleep 0.05
done
grep -q '^stored 3$' "$HOME/peer.out" || fail "the peer did not start with three files"

# The peer's record: the commands it received (hex, one a line) and the
# files it holds.
record() {
  rm -f "$HOME/peer.log" "$HOME/state.info"
  echo "log $HOME/peer.log" >&3
  echo "dump $HOME/state" >&3
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$HOME/peer.log" ] && [ -f "$HOME/state.info" ] && return 0
    sleep 0.05
  done
  fail "the peer wrote no record"
}
# Waits until the peer holds exactly the files $1 (comma-separated).
holds() {
  for _ in $(seq 1 "$(kx_polls "${2:-60}")"); do
    record
    grep -qx "files $1" "$HOME/state.info" && return 0
    sleep 0.2
  done
  return 1
}

kx_start untitled "$bin" -d
kx_settled
eval "$(xdotool getwindowgeometry --shell "$w")"
kx_focus "$w"
# The list answers a click on a row through the controller's replies as
# well, which show no event here: a short pause after each click.
click() { xdotool mousemove $((X + WIDTH - $1)) $((Y + $2)) click 1; kx_pause 0.5; }

# The File List panel starts hidden: Window > File List shows it as a tab
# of the upper right dock, and its tab brings it to the front. Places are
# measured from the window's corners in the default layout on this screen
# (the menu entry from the top left, the rest from the top right).
xdotool key alt+w
kx_wait_popup "Alt+W opened no Window menu"
xdotool mousemove $((X + 332)) $((Y + 589)) click 1
kx_wait_no_popup "the Window menu did not close"
click "${KX_TAB_X:-274}" "${KX_TAB_Y:-442}"      # the "File List" tab
# The third row of the list, empty until the controller's listing arrives.
row="240x14+$((X + WIDTH - 476 - 120))+$((Y + ${KX_ROW3_Y:-207} - 7))"
kx_settled root "$row"
before=$(kx_picture root "$row")

click 464 332                                    # Refresh
for _ in $(seq 1 "$(kx_polls 60)"); do
  record
  # The listing asks for each file's name (E8 01 <number>).
  grep -q '^e8 01 00 03$' "$HOME/peer.log" && break
  sleep 0.2
done
grep -q '^e8 01 00 03$' "$HOME/peer.log" || fail "Refresh did not ask for the third file's name"
kx_wait_change "$before" "the listing did not fill the list's third row" root "$row"
import -window root "$shot"

click 476 175                                    # the first row
xdotool keydown ctrl
click 476 "${KX_ROW3_Y:-207}"                    # and the third
xdotool keyup ctrl
xdotool keydown shift
click 464 370                                    # Delete, with Shift held
xdotool keyup shift
holds "BRAVO" || fail "the controller does not hold BRAVO alone: $(cat "$HOME/state.info")"
# The peer writes its log before its state: the record that first showed
# BRAVO alone may have logged before the last deletion came. Every deletion
# is in one taken now.
record
# Deletions are E8 00 <from> <to>, the third file's before the first's.
deletions=$(grep '^e8 00 ' "$HOME/peer.log" | tr '\n' '|')
[ "$deletions" = "e8 00 00 03 00 03|e8 00 00 01 00 01|" ] || fail "deletions not highest row first: $deletions"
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
echo "xlaserfilesruida: ok (listed three files; deleted the third, then the first)"
