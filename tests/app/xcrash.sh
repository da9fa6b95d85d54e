#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# Desktop folder in its home: opens p.kstx2, moves the shapes with the Right
# key (one undo step), and is killed with SIGSEGV. It must end with exit code
# 1 and leave Desktop/Kestrelux_Crash_Log.txt with the header, both undo
# headings and the support data. The next start shows the box "Kestrelux
# Stack Trace" naming the report; a screenshot of it is left as xcrash.png in
# the current folder, and the report's frames are then function names.
# Last, a start that crashes as soon as its window is painted, before any
# edit, must report the support data too: the desktop entry, written once
# the window's first picture is drawn, is the sign that the window painted.
# Usage: xcrash.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XCRASH_SHOT:-$PWD/xcrash.png}"

fail() { echo "xcrash: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1
# The sanitizers of a test build leave the fatal signals to the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_abort=0"
mkdir -p "$KX_SETTINGSFOLDER" "$HOME/Desktop"
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
data_folders="$XDG_DATA_HOME"
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" $data_folders' EXIT

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300}]}
JSON
work="$HOME/work"
mkdir -p "$work"
cd "$work"
cp "$fixture" p.kstx2

"$bin" "$PWD/p.kstx2" &
pid=$!
w=$(kx_find_window '^p - ') || fail "no window named after p"
[ -n "$w" ] || fail "no window named after p"
kx_pause 1

# A band over the bed (the shapes lie between 10 and 110 mm), then Right:
# one undo step, "Move".
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove $((X + 145)) $((Y + 160)) mousedown 1
xdotool mousemove $((X + 600)) $((Y + 500))
xdotool mousemove $((X + 1100)) $((Y + 800)) mouseup 1
kx_pause 0.5
kx_focus "$w"
xdotool key Right
name=
for _ in $(seq 1 "$(kx_polls 100)"); do
  name=$(xdotool getwindowname "$w")
  case "$name" in "p * - "*) break ;; esac
  sleep 0.05
done
case "$name" in "p * - "*) ;; *) fail "the move did not mark the project: '$name'" ;; esac

kill -SEGV "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 1 ] || fail "the program ended with $code after SIGSEGV, not 1"
report="$HOME/Desktop/Kestrelux_Crash_Log.txt"
[ -f "$report" ] || fail "no $report"
head -c 37 "$report" | grep -qx 'Crash Log Stack Trace for Kestrelux v' || fail "the report starts with '$(head -1 "$report")'"
grep -qx 'Undo Stack:' "$report" || fail "no 'Undo Stack:' in the report"
grep -qx 'Redo Stack:' "$report" || fail "no 'Redo Stack:' in the report"
# The move is the one step on the undo list: the line after the heading's
# blank line.
step=$(sed -n '/^Undo Stack:$/{n;n;p;q}' "$report")
[ -n "$step" ] && [ "$step" != "" ] || fail "the move is not on the report's undo list: $(cat "$report")"
grep -qx 'Support Data:' "$report" || fail "no support data in the report"
[ -f "$KX_SETTINGSFOLDER/crash.marker" ] || fail "no marker for the next start"

"$bin" &
pid=$!
box=$(kx_find_window '^Kestrelux Stack Trace$') ||
  fail "no 'Kestrelux Stack Trace' box at the next start"
kx_pause 1
import -window root "$shot"
[ -f "$KX_SETTINGSFOLDER/crash.marker" ] && fail "the marker is still there after the box"
# A signal sent to the process may land on any of its threads, so the
# trace need not reach main; its raw frames must have become names.
grep -q '\[0x' "$report" && fail "the report still holds raw frames after the next start"
kx_focus "$box"
xdotool key Return
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=

# A crash right after the first picture, in a new data folder (so that the
# desktop entry is written again), with nothing edited.
rm -f "$report" "$KX_SETTINGSFOLDER/crash.marker"
XDG_DATA_HOME=$(mktemp -d)
data_folders="$data_folders $XDG_DATA_HOME"
"$bin" &
pid=$!
entry="$XDG_DATA_HOME/applications/kestrelux.desktop"
for _ in $(seq 1 "$(kx_polls 400)"); do
  [ -e "$entry" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
[ -e "$entry" ] || fail "no desktop entry written after the window's first picture"
# The cache tools are started right after the entry: the signal waits until
# they have ended, so that it does not land in the middle of their start
# (a fork holds the locks the report's trace needs).
for _ in $(seq 1 "$(kx_polls 600)"); do
  pgrep -f -- "$XDG_DATA_HOME/" >/dev/null || break
  sleep 0.05
done
kill -SEGV "$pid"
code=0
wait "$pid" || code=$?
pid=
[ "$code" = 1 ] || fail "the start ended with $code after SIGSEGV, not 1"
[ -f "$report" ] || fail "no $report after a crash right after the first picture"
grep -qx 'Support Data:' "$report" || fail "no support data in the report of a crash right after the first picture"
echo "xcrash: ok"
