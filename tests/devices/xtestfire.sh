#!/usr/bin/env bash
# The Tarnix test fire and Wi-Fi scanner in the real program on a virtual X
# server (no window manager), against a scripted "Tarnix 2 / Core" on a
# pseudo-terminal (tarnixpeertool) that records the lines it gets.
#  1. Ctrl+Shift+\ opens the test fire ("Dialog"). The power is typed while
#     the toggle is up (nothing is sent), the toggle is pressed twice and
#     the dialog closed: the machine gets "fire 12.5", then "fire off"
#     twice (toggle up, close). testfire.png shows the seven macro buttons.
#  2. The Wi-Fi scanner ("Tarnix WiFi scanner") opens on its first page and
#     is closed there, so that no host of the network is woken
#     (wifiscanner.png).
# Screenshots are left in $KX_XTESTFIRE_SHOTS (default: the current folder).
# Usage: xtestfire.sh <kestrelux binary> <tarnixpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shots="${KX_XTESTFIRE_SHOTS:-$PWD}"

fail() { echo "xtestfire: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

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
"$peertool" "$KX_SETTINGSFOLDER" --model "Tarnix 2 / Core" < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{"actionScan_for_WIFI_Tarnix_2_devices": "Ctrl+Alt+W"}
JSON

# The lines received so far into $HOME/seen.
dump() { kx_peer_lines "$HOME/seen"; }
seen() { kx_peer_seen "$HOME/seen" "$@"; }
# The fire lines received so far, one a line.
fires() { dump >/dev/null || true; grep '^fire ' "$HOME/seen" 2>/dev/null || true; }
window() {
  kx_find_window "$1" 200
}

"$bin" -d &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
seen '^G0$' >/dev/null || fail "the program never greeted the controller"
log="$HOME/Documents/KestreluxLog.txt"
kx_log_has "$log" 'Machine state: Ready' || fail "the machine never became ready"

# 1. The test fire.
kx_focus "$w"
xdotool key ctrl+shift+backslash
d=$(window '^Dialog$') || fail "no test fire 'Dialog' window"
before=$(kx_wait_settled "$d") || fail "the test fire dialog was never painted"
kx_focus "$d"
# The toggle has the focus; the power box is the next stop.
xdotool key Tab ctrl+a
xdotool type --delay 50 "12.5"
# The dialog has taken the power once it shows it; what a typed power
# sends would go out as it is taken.
kx_wait_settled "$d" "$before" >/dev/null || fail "the power box did not take the typed power"
[ -z "$(fires)" ] || fail "the power box sent with the toggle up: $(fires | tr '\n' ' ')"
xdotool key shift+Tab space
seen '^fire 12.5$' >/dev/null || fail "pressing the toggle sent no \"fire 12.5\" (got: $(fires | tr '\n' ' '))"
kx_settled_shot "$d" "$shots/testfire.png"
xdotool key space
seen '^fire off$' >/dev/null || fail "raising the toggle sent no \"fire off\""
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ "$(fires | wc -l)" -ge 3 ] && break
  sleep 0.1
done
got=$(fires | tr '\n' '|')
[ "$got" = "fire 12.5|fire off|fire off|" ] || fail "the machine got $got, not fire 12.5, fire off, fire off"
kx_wait_unmapped "$d" || fail "Escape did not close the test fire dialog"

# 2. The Wi-Fi scanner, left on its first page.
kx_focus "$w"
xdotool key ctrl+alt+w
s=$(window '^Tarnix WiFi scanner$') || fail "no 'Tarnix WiFi scanner' window"
kx_settled_shot "$s" "$shots/wifiscanner.png"
kx_focus "$s"
xdotool key Escape
kx_wait_unmapped "$s" || fail "Escape did not close the Wi-Fi scanner"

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
echo "xtestfire: passed"
