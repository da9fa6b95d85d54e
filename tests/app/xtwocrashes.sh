#!/usr/bin/env bash
# Runs two real copies of the program side by side on a virtual X server (no
# window manager), each with its own project (p1.kstx2, then p2.kstx2 with
# "--forcenew") and "AutoSaveSeconds": 1: the shapes of each are moved with
# the Right key until both auto-save copies (p1_backup.kstx2,
# p2_backup.kstx2) are written, then both copies are killed with SIGKILL.
# The next start must ask "Restore File Found" once, and Alt+Y must bring
# both projects back, marked changed: p2 (the newer) in its window and p1 in
# a second copy of the program started for it. No backup is deleted.
# A screenshot of the question is left as xtwocrashes.png in the current
# folder. Usage: xtwocrashes.sh <kestrelux binary> <project file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XTWOCRASHES_SHOT:-$PWD/xtwocrashes.png}"

fail() { echo "xtwocrashes: $*" >&2; kx_open_windows xtwocrashes; exit 1; }
. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
pids=
# Every copy this check started ends with it, the one the program started
# for the second project too (its id is in $pids once its window is found).
cleanup() {
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -9 $pids 2>/dev/null
  kx_x_cleanup
}
trap cleanup EXIT

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"AutoSaveSeconds": 1, "AutoCheckForUpdates": false, "DefaultDevice": 0,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300}]}
JSON
work="$HOME/work"
mkdir -p "$work"
cd "$work"
cp "$fixture" p1.kstx2
cp "$fixture" p2.kstx2

# change <window>: a band over the bed (the shapes lie between 10 and 110
# mm), then Right, until the window names its project as changed.
change() {
  local win=$1 base=$2 name=
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool windowraise "$win"
  xdotool mousemove $((X + 145)) $((Y + 160)) mousedown 1
  xdotool mousemove $((X + 600)) $((Y + 500))
  xdotool mousemove $((X + 1100)) $((Y + 800)) mouseup 1
  kx_settled
  kx_focus "$win"
  xdotool key Right
  for _ in $(seq 1 "$(kx_polls 100)"); do
    name=$(xdotool getwindowname "$win")
    case "$name" in "$base * - "*) return 0 ;; esac
    sleep 0.05
  done
  fail "the move did not mark $base: '$name'"
}

"$bin" -d "$work/p1.kstx2" &
pids="$!"
w1=$(kx_find_window '^p1 - ') || fail "no window named after p1"
change "$w1" p1
"$bin" --forcenew "$work/p2.kstx2" &
pids="$pids $!"
w2=$(kx_find_window '^p2 - ') || fail "no window named after p2"
change "$w2" p2

# Each copy's first 10 s tick after the second AutoSaveSeconds asks for.
for _ in $(seq 1 "$(kx_polls 300)"); do
  [ -f p1_backup.kstx2 ] && [ -f p2_backup.kstx2 ] &&
    [ "$(find "$KX_SETTINGSFOLDER/state" -name 'restore*.kx' | wc -l)" = 2 ] && break
  sleep 0.1
done
[ -f p1_backup.kstx2 ] && [ -f p2_backup.kstx2 ] || fail "the two copies did not both auto-save"
# shellcheck disable=SC2086
kill -9 $pids
for p in $pids; do wait "$p" 2>/dev/null || true; done
pids=
cp p1_backup.kstx2 p1_backup.orig
cp p2_backup.kstx2 p2_backup.orig
# The second copy's restore file is the newer one.
touch -d '1 minute ago' "$(grep -l "p1_backup" "$KX_SETTINGSFOLDER"/state/restore*.kx)"

"$bin" -d &
pids="$!"
box=$(kx_find_window 'Restore File Found') || fail "no 'Restore File Found'"
kx_shot "$shot" "$box"
kx_focus "$box"
xdotool key alt+y
r2=$(kx_find_window '^p2 \* - ') || fail "p2 was not restored in the window that asked"
r1=$(kx_find_window '^p1 \* - ') || fail "p1 was not restored in a window of its own"
other=$(xdotool getwindowpid "$r1") || fail "the window of p1 names no process"
[ "$other" != "$pids" ] || fail "p1 came back in the window that asked, not in one of its own"
pids="$pids $other"
[ "$(xdotool getwindowpid "$r2")" = "${pids%% *}" ] || fail "p2 came back in another process"
[ "$(xdotool search --onlyvisible --name 'Restore File Found' 2>/dev/null | wc -l)" = 0 ] ||
  fail "the question came again"
cmp -s p1_backup.kstx2 p1_backup.orig && cmp -s p2_backup.kstx2 p2_backup.orig || fail "a backup changed"
echo "xtwocrashes: ok"
