#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# stand-in "xdg-open" first in PATH that appends its argument to a file, and
# presses F1 with the mouse over the Cuts / Layers panel, then over the
# canvas with the line tool chosen by its button: each time the file's last
# line must end in that control's documentation page. Then opens the
# launchers of the window by keys given in hotkeys.json, first without a
# device (each opens its dialog or says why it cannot), then again with one
# GRBL device on a scripted controller (grblpeertool) for the launchers that
# need a machine, F3 among them, and last with a device behind a network
# bridge for its settings and Re-scan. Leaves xhelp.png and
# xlaunch-<name>.png.
# Usage: xcontexthelp.sh <kestrelux binary> <grblpeertool binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
out="$PWD"

fail() { echo "xcontexthelp: $*" >&2; import -window root "$out/xcontexthelp-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
peer=
mkdir -p "$HOME/bin"
# Preferences exist: no first-start quick help over the window.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{ "AutoCheckForUpdates": false }
JSON
# Keys for the launchers checked after the help.
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<JSON
{
  "actionDevice_Settings": "Ctrl+Alt+Shift+1",
  "actionEdit_Hotkeys": "Ctrl+Alt+Shift+2",
  "actionSettingsMenu": "Ctrl+Alt+Shift+3",
  "actionCylinderProject": "Ctrl+Alt+Shift+4",
  "actionCamera_Chooser": "Ctrl+Alt+Shift+5",
  "action_ShowNotes": "Ctrl+Alt+Shift+6",
  "actionExport_Bundle": "Ctrl+Alt+Shift+7",
  "actionImport_Bundle": "Ctrl+Alt+Shift+8",
  "actionFeeder_Setup": "Ctrl+Alt+Shift+9",
  "actionFocus_Test": "Ctrl+Alt+Shift+F1",
  "actionInterval_Test": "Ctrl+Alt+Shift+F2",
  "actionMaterial_Test_Galvo": "Ctrl+Alt+Shift+F3",
  "actionFind_Wifi_Device": "Ctrl+Alt+Shift+F4",
  "actionAbout_Kestrelux": "Ctrl+Alt+Shift+F5",
  "actionHelp_and_Notes": "Ctrl+Alt+Shift+F6",
  "actionRotary_Setup": "Ctrl+Alt+Shift+F7",
  "actionCalibrate_Camera_Alignment": "Ctrl+Alt+Shift+F8",
  "actionCalibrate_Camera": "Ctrl+Alt+Shift+F9",
  "actionMachine_Settings": "Ctrl+Alt+Shift+F10",
  "actionPrint_and_Cut": "Ctrl+Alt+Shift+F11"
}
JSON
opened="$HOME/opened.txt"
cat > "$HOME/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$1" >> "$opened"
SH
chmod +x "$HOME/bin/xdg-open"
export PATH="$HOME/bin:$PATH"

kx_start untitled "$bin" --forcenew
kx_place

# help <x> <y> <page>: F1 with the mouse at (x, y); the last address opened
# must end in the page.
help() {
  local before=0
  [ -f "$opened" ] && before=$(wc -l < "$opened")
  xdotool mousemove --sync "$1" "$2"
  kx_focus "$w"
  xdotool key F1
  for _ in $(seq "$(kx_polls 50)"); do
    [ -f "$opened" ] && [ "$(wc -l < "$opened")" -gt "$before" ] && break
    sleep 0.1
  done
  [ -f "$opened" ] && [ "$(wc -l < "$opened")" -gt "$before" ] || fail "F1 at ($1, $2) opened no page"
  last=$(tail -1 "$opened")
  case "$last" in
    *"$3") ;;
    *) fail "F1 at ($1, $2) opened $last, not $3" ;;
  esac
}

# At 1900 x 1040 the Cuts / Layers list sits at the top right, the tools bar
# runs down the left edge (its second button is the line tool) and the
# canvas fills the middle.
help 1690 260 "UI/CutsAndLayers.html"
# The program takes the click before the F1 that follows it (one queue of
# X events): the tool is chosen by then.
xdotool mousemove --sync 20 183 click 1
help 660 530 "UI/CreationTools.html#draw-lines-tool"
# Nothing under the mouse with a page (the status bar): no page, the quick
# help instead.
xdotool mousemove --sync 600 1030
kx_focus "$w"
xdotool key F1
quick=$(kx_find_window "Help and Notes" 100) \
  || fail "F1 over the status bar did not open the quick help"
lines=$(wc -l < "$opened")
[ "$lines" -eq 2 ] || fail "F1 over the status bar opened a page ($lines addresses)"
kx_shot "$out/xhelp.png" "$quick"
kx_focus "$quick"
xdotool key Escape
kx_wait_gone "Help and Notes" "the quick help"

# opened <window title> <picture name>: waits for the window, takes the
# picture, and closes it with Escape.
opened() {
  d=$(kx_find_window "$1" 100) || fail "\"$1\" did not open"
  [ -n "$d" ] || fail "\"$1\" did not open"
  kx_shot "$out/xlaunch-$2.png" "$d"
  kx_focus "$d"
  xdotool key Escape
  for _ in $(seq "$(kx_polls 50)"); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && fail "\"$1\" did not close on Escape"
  return 0
}
# The launchers: each opens its dialog (or, without a device, says why).
# The keys are held until the window shows (kx_chord_window): a program
# busy closing the last box reads the F key with the modifiers' releases.
# launch <keys> <window title> <picture name>
launch() {
  kx_focus "$w"
  kx_chord_window "$1" "$2" 100 >/dev/null || fail "\"$2\" did not open on $1"
  opened "$2" "$3"
}
launch ctrl+alt+shift+1 "No device selected" devicesettings
launch ctrl+alt+shift+2 "Hotkey Editor" hotkeys
launch ctrl+alt+shift+3 "^Settings" settings
launch ctrl+alt+shift+4 "No device configured" cylinder
launch ctrl+alt+shift+5 "Camera Selection Help" camerachooser
launch ctrl+alt+shift+6 "Project Notes" notes
launch ctrl+alt+shift+7 "^Export Bundle" exportbundle
launch ctrl+alt+shift+8 "^Import Bundle" importbundle
launch ctrl+alt+shift+9 "Auto-feed settings" feeder
launch ctrl+alt+shift+F1 "Z axis is not enabled" focustest
launch ctrl+alt+shift+F2 "Interval Test" intervaltest
launch ctrl+alt+shift+F3 "Material Test Generator" materialtestgalvo
launch ctrl+alt+shift+F4 "Tarnix WiFi scanner" wifi
launch ctrl+alt+shift+F5 "Help and Notes" about
launch ctrl+alt+shift+F6 "Help and Notes" helpandnotes

kx_stop

# The same window with one GRBL device on a scripted controller: the
# launchers that need a machine.
mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 120 Bench < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the controller did not start"
kx_start ' - Bench' "$bin" --forcenew
for _ in $(seq "$(kx_polls 200)"); do
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
  sleep 0.05
done
[ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller"
kx_place
launch ctrl+alt+shift+1 "Device settings for Bench" devicesettings-grbl
launch ctrl+alt+shift+F7 "^Rotary Setup" rotary
launch ctrl+alt+shift+F8 "Choose your camera mounting position" cameratype
launch ctrl+alt+shift+F9 "Lens Calibration Wizard" lenswizard
launch ctrl+alt+shift+F10 "^Machine Settings" machinesettings
launch ctrl+alt+shift+F11 "Print and Cut Wizard" printandcut
launch F3 "Device settings for Bench" f3

kx_stop
kill "$peer" 2>/dev/null || true
wait "$peer" 2>/dev/null || true
peer=

# The same device behind a network bridge that is not there: the window
# shows it disconnected, F3 opens its settings with the bridge's Scan
# button, and Re-scan opens the bridge wizard on its scan page.
jq '.DeviceList[0] += {Type: "TCP_R", Name: "Ruida", ProfilePath: "Ruida", Info: "127.0.0.1",
                       DisplayName: "Relay", Settings: {}}' "$KX_SETTINGSFOLDER/prefs.ini" > "$HOME/relay.ini" ||
  fail "the relay device could not be written"
mv "$HOME/relay.ini" "$KX_SETTINGSFOLDER/prefs.ini"
kx_start ' - Relay' "$bin" --forcenew
kx_place
launch F3 "Device settings for Relay" devicesettings-relay
# Re-scan sits at the right end of the laser panel's device row.
xdotool mousemove --sync 1858 844 click 1
opened "Bridge Discovery Wizard" rescan

kx_stop
for n in xhelp xlaunch-devicesettings xlaunch-hotkeys xlaunch-settings xlaunch-lenswizard xlaunch-printandcut \
  xlaunch-f3 xlaunch-devicesettings-relay xlaunch-rescan; do
  [ -s "$out/$n.png" ] || fail "no screenshot $n"
done
