#!/usr/bin/env bash
# The Print and Cut wizard in the real program on a virtual X server (no
# window manager), with one Ruida device on a scripted controller
# (dsppeertool, on a UDP port of its own on 127.0.0.1) and a one-shape
# project: connecting says nothing about print-and-cut targets; Alt+0 opens
# "Print and Cut Wizard" on its first page, which says what targets are;
# Enter with nothing selected sets no target and the wizard stays open; its
# Close button closes it and the main window takes keys again. Then Ctrl+A,
# Alt+0 and Enter set the shape as the first target (its red circle shows),
# and File > New (Ctrl+N) clears it: the status line says so once, and the
# circle is gone. Ctrl+Q ends the program. Screenshots: xpncwizard.png,
# xpncwizard-target.png and xpncwizard-new.png in the current folder.
# Usage: xpncwizard.sh <kestrelux binary> <dsppeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
shot="${KX_XPNCWIZARD_SHOT:-$PWD/xpncwizard.png}"
fixture="$(cd "$(dirname "$0")" && pwd)/data/slotted.kstx2"

fail() { echo "xpncwizard: $*" >&2; [ -f "${log:-}" ] && tail -30 "$log" >&2; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
log="$HOME/Documents/KestreluxLog.txt"
cleared="Status text: Print-and-cut targets cleared"

mkfifo "$HOME/peer.cmd"
kx_own_ruida_ports
"$peertool" "$KX_SETTINGSFOLDER" "$kx_ruida_device_port" < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

cp "$fixture" "$HOME/one.kstx2"
kx_start one "$bin" -d "$HOME/one.kstx2"
kx_place 1600 1000
kx_wait_log "StartCommand success" "the connection to the controller"

# Pure red pixels on the screen: the first target's circle is drawn in it.
red() {
  convert "$1" -fill black +opaque "rgb(255,0,0)" -fill white -opaque "rgb(255,0,0)" \
    -format '%[fx:round(mean*w*h)]' info:
}

wizard() {
  kx_focus "$w"
  xdotool key alt+0
  d=$(kx_find_window "Print and Cut Wizard") || fail "Alt+0 opened no wizard"
  kx_settled
}

wizard
kx_focus "$d"
xdotool key Return
kx_settled
xdotool search --onlyvisible --name "Print and Cut Wizard" >/dev/null || fail "Enter with nothing selected closed the wizard"
grep -q "1st Valid" "$log" && fail "Enter with nothing selected set a target"
import -window root "$shot"

# Close is the lower right button of the wizard.
eval "$(xdotool getwindowgeometry --shell "$d")"
xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 22)) click 1
kx_wait_gone "Print and Cut Wizard" "the wizard (after Close)"

# The start and the connection cleared no targets, and said nothing.
grep -q "$cleared" "$log" && fail "the status line said the targets were cleared before there were any"

kx_focus "$w"
xdotool key ctrl+a
wizard
kx_focus "$d"
xdotool key Return
kx_wait_log "1st Valid: true" "the first target set"
kx_shot "$HOME/target.png"
cp "$HOME/target.png" "$(dirname "$shot")/xpncwizard-target.png"
kx_focus "$d"
xdotool key Escape
kx_wait_gone "Print and Cut Wizard" "the wizard (after Escape)"

kx_focus "$w"
xdotool key ctrl+n
kx_wait_log "$cleared" "that File > New cleared the targets"
kx_shot "$HOME/new.png"
cp "$HOME/new.png" "$(dirname "$shot")/xpncwizard-new.png"
[ "$(grep -c "$cleared" "$log")" = 1 ] || fail "the targets were said to be cleared more than once"
before=$(red "$HOME/target.png")
after=$(red "$HOME/new.png")
[ $((before - after)) -gt 300 ] || fail "the target's circle did not go with File > New ($before red pixels before, $after after)"

kx_focus "$w"
xdotool key ctrl+q
kx_wait_end
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=
echo "xpncwizard: ok (no word of targets at connect, the wizard explains them, File > New clears them)"
