#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) and imports
# an SVG file as a user would: Ctrl+I, the file's path typed into the "Import
# a file" dialog, Return. The window's name then shows the change (" *").
# Then Alt+X exports the design as out.svg, which must be well-formed XML.
# Leaves ximport.png (the screen after the import), out.svg and, when
# rsvg-convert is installed, out.png (the exported file drawn) in the current
# folder. Usage: ximport.sh <kestrelux binary> <svg file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
out="${KX_XIMPORT_DIR:-$PWD}"
shot="$out/ximport.png"

fail() { echo "ximport: $*" >&2; import -window root "$out/ximport-failed.png" 2>/dev/null || true; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
# The start-up device prompt is checked by xdeviceprompt.sh.
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
# Preferences exist: no first-start quick help over the window.
mkdir -p "$HOME/.config/Kestrelux"
printf '{ "AutoCheckForUpdates": false }\n' > "$HOME/.config/Kestrelux/prefs.ini"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

"$bin" -d &
pid=$!

w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
kx_pause 1

. "$(dirname "$0")/xfiledialog.sh"

kx_focus "$w"
xdotool key ctrl+i
answer_dialog 'Import a file' "$fixture"

name=""
for _ in $(seq 1 "$(kx_polls 100)"); do
  name=$(xdotool getwindowname "$w")
  case "$name" in *" *"*) break ;; esac
  sleep 0.05
done
case "$name" in *" *"*) ;; *) fail "the window name '$name' does not show the change" ;; esac
# The design lands on the view's centre; zoom in on it for the picture.
geo=$(xdotool getwindowgeometry --shell "$w")
eval "$geo"
xdotool mousemove $((X + 612)) $((Y + 472))
xdotool click --repeat 30 --delay 20 5
kx_shot "$shot"

log="$HOME/Documents/KestreluxLog.txt"
ms=$(sed -n 's/.*D: Import: \([0-9]*\) msecs.*/\1/p' "$log" | tail -1)
[ -n "$ms" ] || fail "the log does not show the import"
echo "ximport: imported in $ms ms"

rm -f "$out/out.svg"
kx_focus "$w"
xdotool key alt+x
answer_dialog 'Export .* vectors to file' "$out/out.svg"
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$out/out.svg" ] && break
  sleep 0.05
done
[ -s "$out/out.svg" ] || fail "out.svg was not written"
xmllint --noout "$out/out.svg" || fail "out.svg is not well-formed"
if command -v rsvg-convert >/dev/null; then
  rsvg-convert "$out/out.svg" -o "$out/out.png" || fail "rsvg-convert could not draw out.svg"
fi

# Closing asks to save the changed design; Discard ends the program.
kx_focus "$w"
xdotool key ctrl+q
box=$(kx_find_window 'Save Project' 200) || fail "no save question"
kx_focus "$box"
xdotool key alt+d
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "ximport: ok"
