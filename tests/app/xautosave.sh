#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with one
# device and "AutoSaveSeconds": 1: opens p.kstx2 from the command line,
# band-selects the shapes and moves them with the Right key; the auto-save
# copy p_backup.kstx2 must appear beside the project within the first ticks,
# named by the copy's own restore file in the state folder, while p.kstx2
# stays byte for byte as it was. The program is then killed
# with SIGKILL; the next start asks "Restore File Found", Alt+Y answers, and
# the window must name the project as modified ("p * - "). The File menu is
# opened and a screenshot left as xautosave.png in the current folder.
# Usage: xautosave.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XAUTOSAVE_SHOT:-$PWD/xautosave.png}"

fail() { echo "xautosave: $*" >&2; exit 1; }

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1
mkdir -p "$KX_SETTINGSFOLDER"
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"AutoSaveSeconds": 1, "DefaultDevice": 0,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300}]}
JSON
work="$HOME/work"
mkdir -p "$work"
# The restore file the running copy keeps for itself in the state folder.
restore_file() {
  find "$KX_SETTINGSFOLDER/state" -maxdepth 1 -name 'restore_*.kx' 2>/dev/null | head -1
}
cd "$work"
cp "$fixture" p.kstx2
cp p.kstx2 p.orig

"$bin" -d "$PWD/p.kstx2" &
pid=$!
w=$(kx_find_window '^p - ') || fail "no window named after p"
[ -n "$w" ] || fail "no window named after p"
kx_pause 1

# A band over the bed (the shapes lie between 10 and 110 mm), then Right.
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

# The first 10 s tick after the second that AutoSaveSeconds asks for.
for _ in $(seq 1 "$(kx_polls 300)"); do
  [ -f p_backup.kstx2 ] && [ -n "$(restore_file)" ] && break
  sleep 0.1
done
[ -f p_backup.kstx2 ] || fail "no p_backup.kstx2 after 30 s"
cmp -s p.kstx2 p.orig || fail "the auto-save changed the project file"
record=$(restore_file)
printf '%s\n%s\n' "$work/p.kstx2" "$work/p_backup.kstx2" | cmp -s - "$record" ||
  fail "the restore file holds '$(cat "$record")'"
grep -h 'DoAutoSave: [0-9]* msecs' "$HOME/Documents/KestreluxLog.txt" || true

kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=

"$bin" &
pid=$!
box=$(kx_find_window 'Restore File Found') || fail "no 'Restore File Found'"
kx_focus "$box"
xdotool key alt+y
w=
for _ in $(seq 1 "$(kx_polls 200)"); do
  w=$(xdotool search --onlyvisible --name '^p \* - ' 2>/dev/null | head -1 || true)
  [ -n "$w" ] && break
  sleep 0.05
done
[ -n "$w" ] || fail "the restored window is not named 'p * - …'"
# The restored work is not saved yet: the restore file still names the backup, so
# that a second crash offers it again.
printf '%s\n%s\n' "$work/p.kstx2" "$work/p_backup.kstx2" | cmp -s - "$record" ||
  fail "the restore file after the restore holds '$(cat "$record" 2>/dev/null)'"
[ -f p_backup.kstx2 ] || fail "the offer deleted the backup"
cmp -s p.kstx2 p.orig || fail "the restore changed the project file"

kx_focus "$w"
xdotool key alt+f
kx_pause 1
import -window root "$shot"
xdotool key Escape
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "xautosave: ok"
