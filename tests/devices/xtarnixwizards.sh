#!/usr/bin/env bash
# The Tarnix wizards in the real program on a virtual X server (no window
# manager), against a scripted Tarnix Pro on a pseudo-terminal
# (tarnixpeertool). The commands are given keys in "hotkeys.json".
#  1. The focus calibration: the first page sees the machine; Continue
#     through the pages up to the enable page, whose Next burns the card:
#     the machine receives "G0 X222 Y155 Z1" (tarnixcalibration.png shows
#     the page of the readings). Escape closes the wizard.
#  2. The lens cleaning: Continue on the first page sends "G0X250Y150"
#     (tarnixlensclean.png). Escape closes it.
#  3. The second-generation lens cleaning opens and sends nothing
#     (tarnixlensclean2.png).
# Screenshots are left in $KX_XTARNIX_SHOTS (default: the current folder).
# Usage: xtarnixwizards.sh <kestrelux binary> <tarnixpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XTARNIX_SHOTS:-$PWD}"

fail() { echo "xtarnixwizards: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
peer=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$peer" ] && kill "$peer" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{"actionCalibrate_Your_Tarnix2": "Ctrl+Alt+K", "actionClean_Your_Tarnix2_Lens": "Ctrl+Alt+L",
 "actionClean_Your_Tarnix2_Lens_2": "Ctrl+Alt+M"}
JSON

# seen_now PATTERN: the lines the peer has received so far hold PATTERN.
seen_now() {
  kx_peer_lines "$HOME/seen" || true
  grep -m1 -- "$1" "$HOME/seen" 2>/dev/null
}
# seen PATTERN [ROUNDS]: waits until the peer has received PATTERN.
seen() { kx_peer_seen "$HOME/seen" "$@"; }
log="$HOME/Documents/KestreluxLog.txt"
wizard() {
  kx_find_window "$1" 200
}

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
seen '^G0$' >/dev/null || fail "the program never greeted the controller"
# The wizards enable their first Next only for a connected machine.
kx_log_has "$log" 'Machine state: Ready' || fail "the machine never became ready"

# 1. The focus calibration. A shown wizard has looked at the connection
#    (its show event comes before the window is mapped), so its Next takes
#    the keys at once; key presses queue and are taken one page at a time.
kx_focus "$w"
xdotool key ctrl+alt+k
c=$(wizard '^Tarnix2 Calibration$') || fail "no 'Tarnix2 Calibration' window"
first=$(kx_wait_settled "$c") || fail "the calibration wizard was never painted"
kx_focus "$c"
xdotool key Return Return Return
# On the enable page (the wizard painted anew and still): the card goes out
# only from its Next, on the GUI thread, and its line comes early in it.
kx_wait_settled "$c" "$first" >/dev/null || fail "the calibration wizard did not turn its pages"
seen_now 'G0 X222 Y155 Z1' >/dev/null && fail "the card was sent before the enable page was left"
xdotool key Return
seen '^G0 X222 Y155 Z1$' 120 >/dev/null || fail "the card's line \"G0 X222 Y155 Z1\" never reached the machine"
kx_settled_shot "$c" "$shots/tarnixcalibration.png"
xdotool key Escape
kx_wait_unmapped "$c" || fail "Escape did not close the calibration wizard"

# 2. The lens cleaning.
kx_focus "$w"
xdotool key ctrl+alt+l
l=$(wizard '^Tarnix 2 Lens Clean Wizard$') || fail "no 'Tarnix 2 Lens Clean Wizard' window"
kx_focus "$l"
xdotool key Return
seen '^G0X250Y150$' >/dev/null || fail "Continue on the first page sent no \"G0X250Y150\""
kx_settled_shot "$l" "$shots/tarnixlensclean.png"
xdotool key Escape
kx_wait_unmapped "$l" || fail "Escape did not close the lens cleaning wizard"

# 3. The second generation.
kx_focus "$w"
xdotool key ctrl+alt+m
g=$(wizard 'Gen 2') || fail "no '(Gen 2)' window"
kx_settled_shot "$g" "$shots/tarnixlensclean2.png"
kx_focus "$g"
xdotool key Escape
kx_wait_unmapped "$g" || fail "Escape did not close the second lens cleaning wizard"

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
echo "xtarnixwizards: passed"
