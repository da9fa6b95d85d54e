#!/usr/bin/env bash
# The test pattern dialogs in the real program on a virtual X server (no
# window manager). Their actions get keys of their own in the settings
# folder's hotkeys.json. On a GRBL device with the Z axis on: the material
# test ("Material Test Generator"), Interval Test and Focus Test; Preview in
# the interval test shows its labelled squares, in the focus test its 21
# lines, and the project's undo list stays empty (Edit > Undo stays
# disabled, the title unmarked). Then on a galvo marker:
# the material test again. Each dialog is shot as xtestdialogs-<name>.png in
# the current folder.
# Usage: xtestdialogs.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XTESTDIALOGS_SHOTS:-$PWD}"

fail() { echo "xtestdialogs: $*" >&2; import -window root "$shots/xtestdialogs-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<'JSON'
{"actionMaterial_Test_Galvo": "Ctrl+Shift+F7", "actionFocus_Test": "Ctrl+Shift+F8",
 "actionInterval_Test": "Ctrl+Shift+F9"}
JSON

wait_gone() { kx_wait_gone "$1"; }

# Opens a dialog by its key, shoots it and leaves it open; prints its id.
open_dialog() {
  local key="$1" title="$2" shot="$3" d
  kx_focus "$w"
  xdotool key "$key"
  d=$(kx_find_window "$title" 200) ||
    fail "no '$title' dialog"
  kx_shot "$shots/xtestdialogs-$shot.png" "$d"
  echo "$d"
}

run_program() {
  kx_start untitled "$bin" -d
  # The quick help of a first start goes first: it is shown, if at all, by
  # the time the first picture of the window stands still.
  kx_settled
  if h=$(xdotool search --onlyvisible --name 'Help and Notes' | head -1) && [ -n "$h" ]; then
    kx_focus "$h"
    xdotool key Escape
    wait_gone 'Help and Notes'
  fi
}

end_program() {
  kx_focus "$w"
  xdotool key ctrl+q
  # A changed project would ask to be saved: the tests must not change it.
  for _ in $(seq 1 "$(kx_polls 100)"); do
    kill -0 "$pid" 2>/dev/null || break
    xdotool search --onlyvisible --name 'Save Project' >/dev/null 2>&1 && fail "closing asks to save the project"
    sleep 0.05
  done
  rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "the program ended with $rc"
}

# ---- a GRBL device with the Z axis on -------------------------------------------
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "GRBL", "DisplayName": "Bench", "Type": "Serial", "Width": 400, "Height": 300,
     "Settings": {"EnableZ": true, "CommPort": "/dev/null-kestrelux"}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON
run_program

d=$(open_dialog ctrl+shift+F7 '^Material Test Generator$' material-grbl)
kx_focus "$d"
xdotool key Escape
wait_gone '^Material Test Generator$'

# preview <dialog> <shot> <tabs>: Preview, reached with that many tabs from
# the dialog's first box, opens the job preview over the dialog; it is shot
# and closed with Escape.
preview() {
  local d="$1" shot="$2" keys=() p=
  for _ in $(seq 1 "$3"); do keys+=(Tab); done
  kx_focus "$d"
  xdotool key "${keys[@]}" space
  for _ in $(seq 1 "$(kx_polls 200)"); do
    p=$(xdotool search --onlyvisible --name '.' 2>/dev/null | grep -v -e "^$d\$" -e "^$w\$" | head -1) || true
    [ -n "$p" ] && break
    sleep 0.05
  done
  [ -n "$p" ] || fail "Preview showed nothing ($shot)"
  kx_shot "$shots/xtestdialogs-$shot.png" "$p"
  echo "xtestdialogs: preview window '$(xdotool getwindowname "$p")'"
  kx_focus "$p"
  xdotool key Escape
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$p" || break
    sleep 0.05
  done
  xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$p" && fail "the preview did not close on Escape"
  return 0
}

d=$(open_dialog ctrl+shift+F9 '^Interval Test$' interval)
# The default intervals (0.07 to 0.15 mm in 10 steps), each square labelled
# with its own: 0.070, 0.079 ... 0.150 (the picture is for a reader; the
# labels themselves are checked in the dialog's own tests). Preview is
# seven tabs on.
preview "$d" intervalpreview 7
kx_focus "$d"
xdotool key Escape
wait_gone '^Interval Test$'

d=$(open_dialog ctrl+shift+F8 '^Focus Test$' focus)
# Preview follows the boxes in the tab order: six tabs from the first box
# (the minimum power is hidden on a G-code machine).
preview "$d" focuspreview 6
kx_focus "$d"
xdotool key Escape
wait_gone '^Focus Test$'
name=$(xdotool getwindowname "$w")
case "$name" in *" *"*) fail "the project is marked changed: '$name'" ;; esac
end_program

# ---- a galvo marker ------------------------------------------------------------------
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{
  "DeviceList": [
    {"Name": "JCZFiber", "DisplayName": "Marker", "Type": "LibUSB", "Width": 110, "Height": 110,
     "Settings": {"Laser_Type": 1}}
  ],
  "DefaultDevice": 0,
  "AutoCheckForUpdates": false
}
JSON
run_program
d=$(open_dialog ctrl+shift+F7 '^Material Test Generator$' material-galvo)
kx_focus "$d"
xdotool key Escape
wait_gone '^Material Test Generator$'
end_program
echo "xtestdialogs: ok"
