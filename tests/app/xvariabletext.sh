#!/usr/bin/env bash
# The Variable Text panel in the real program on a virtual X server (no
# window manager, 1600 x 1000), with one GRBL device on a scripted
# controller (grblpeertool) and a project whose one text is the merge
# template "%0" (data/variabletext.kstx2). The CSV file data/serials.csv
# holds the rows I, II, III and IIII: a text of row n cuts n + 1 bars.
# Everything is done with the mouse and keys on the panel's tab:
#  1. Browse chooses the CSV file through the "Open CSV file" dialog; Next
#     three times and Previous once stand at row 2. Ctrl+S saves: Python's
#     XML reader finds Current 2, End 3 and the file's path in the project.
#  2. Test held shows the evaluated text on the canvas, released the
#     template again.
#  3. Auto-Advance on, Start (Alt+S): the controller gets three bars (row 2,
#     "III"); afterwards the sequence stands at row 3 (saved and read back).
#  4. Bake makes the text plain "IIII"; Reset goes back to row 0 (both saved
#     and read back).
# Screenshots xvariabletext-*.png are left in $KX_XVARIABLETEXT_SHOTS
# (default: the current folder).
# Usage: xvariabletext.sh <kestrelux binary> <grblpeertool binary> <project> <csv>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1600x1000x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
fixture="$4"
csvfixture="$5"
shots="${KX_XVARIABLETEXT_SHOTS:-$PWD}"

fail() {
  echo "xvariabletext: $*" >&2
  kx_stacks "${pid:-}"
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  import -window root "$shots/xvariabletext-failed.png" 2>/dev/null || true
  exit 1
}

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
log="$HOME/Documents/KestreluxLog.txt"
work="$HOME/work"
mkdir -p "$work"
project="$work/variabletext.kstx2"
csv="$work/serials.csv"
cp "$fixture" "$project"
cp "$csvfixture" "$csv"

mkfifo "$HOME/peer.cmd"
"$peertool" "$KX_SETTINGSFOLDER" 600 < "$HOME/peer.cmd" > "$HOME/peer.out" &
peer=$!
exec 3>"$HOME/peer.cmd"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$HOME/peer.out" ] && break
  sleep 0.05
done
[ -s "$HOME/peer.out" ] || fail "the peer did not start"

# The project's variable text as Python's XML reader finds it in the saved
# file: Current, End, AutoAdvance, Filename, then the text's Str and Eval.
read_project() {
  python3 - "$project" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
values = {c.tag: c.get("Value") for c in root.find("VariableText")}
text = [s for s in root.iter("Shape") if s.get("Type") == "Text"][0]
print("|".join([values.get("Current", ""), values.get("End", ""), values.get("AutoAdvance", ""),
                values.get("Filename", ""), text.get("Str", ""), text.get("Eval", "0")]))
PY
}
# save <expected read_project line> <what>: Ctrl+S, then waits until the
# file on disk reads as expected.
save() {
  local seen=
  kx_focus "$w"
  xdotool key ctrl+s
  for _ in $(seq 1 "$(kx_polls 100)"); do
    seen=$(read_project 2>/dev/null || true)
    [ "$seen" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: the saved project reads \"$seen\", not \"$1\""
}

kx_start variabletext "$bin" -d "$project"
kx_place 1600 1000
kx_wait_log 'Machine state: Ready' "the machine ready"
kx_focus "$w"

# Places on this screen's default layout, from the window's top right.
click() { xdotool mousemove $((X + WIDTH - $1)) $((Y + $2)) click 1; }
panel="380x190+$((X + WIDTH - 400))+$((Y + 140))"
canvas="420x200+$((X + 130))+$((Y + 600))"
# click_changes <from right> <from top> <what>: a click that must change
# the panel's picture.
click_changes() {
  local before
  before=$(kx_picture root "$panel")
  click "$1" "$2"
  kx_wait_change "$before" "$3 changed nothing in the panel" root "$panel"
}

click_changes 55 499 "the Variable Text tab"
import -window root "$shots/xvariabletext-panel.png"

# 1. The CSV file through the file dialog, then the steps.
before=$(kx_windows "$pid")
click 188 328
d=$(kx_wait_new_window "$pid" "$before") || fail "Browse opened no window"
case "$(xdotool getwindowname "$d")" in
  "Open CSV file"*) ;;
  *) fail "Browse opened \"$(xdotool getwindowname "$d")\", not the \"Open CSV file\" dialog" ;;
esac
kx_wait_settled "$d" >/dev/null || fail "the file dialog was never painted"
before=$(kx_picture root "$panel")
kx_focus "$d"
xdotool key ctrl+a
xdotool type --delay 20 "$csv"
xdotool key Return
kx_wait_unmapped "$d" || fail "the file dialog did not close"
kx_wait_change "$before" "the chosen file changed nothing in the panel" root "$panel"
for _ in 1 2 3; do click_changes 66 162 "Next"; done
click_changes 183 162 "Previous"
import -window root "$shots/xvariabletext-csv.png"
save "2|3|0|$csv|%0|2" "after Browse, three Next and one Previous"

# 2. Test shows the evaluated text while it is held.
template=$(kx_picture root "$canvas")
xdotool mousemove $((X + WIDTH - 123)) $((Y + 194)) mousedown 1
kx_wait_change "$template" "holding Test did not show the evaluated text" root "$canvas"
import -window root "$shots/xvariabletext-test.png"
xdotool mouseup 1
for _ in $(seq 1 "$(kx_polls 50)"); do
  [ "$(kx_picture root "$canvas")" = "$template" ] && break
  sleep 0.1
done
[ "$(kx_picture root "$canvas")" = "$template" ] || fail "releasing Test did not show the template again"

# 3. A job of row 2 with auto-advance.
click_changes 172 256 "Auto-Advance"
echo clear >&3
kx_focus "$w"
xdotool key alt+s
# The peer's record: $HOME/run.{text,rt,info}, the info written last.
dump() {
  rm -f "$HOME/run.info"
  echo "dump $HOME/run" >&3
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$HOME/run.info" ] && return 0
    sleep 0.05
  done
  fail "the peer wrote no record"
}
ended() { dump && [ "$(sed -n 's/^last //p' "$HOME/run.info")" = M2 ]; }
for _ in $(seq 1 "$(kx_polls 100)"); do
  ended && break
  sleep 0.2
done
ended || fail "the job did not end with M2: $(cat "$HOME/run.info" 2>/dev/null)"
# A bar is a rapid to its corner and four cuts; the last rapid goes home.
bars=$(grep -c '^G0X' "$HOME/run.text" || true)
bars=$((bars - $(grep -c '^G0X0Y0$' "$HOME/run.text" || true)))
[ "$bars" = 3 ] || fail "the job cut $bars bars, not the three of row 2 (\"III\"): $(cat "$HOME/run.text")"
kx_wait_log 'Status text: Stream completed' "the stream completed"
save "3|3|1|$csv|%0|2" "after the job"
import -window root "$shots/xvariabletext-job.png"

# 4. Bake, then Reset.
click_changes 66 225 "Bake"
save "3|3|1|$csv|IIII|0" "after Bake"
click_changes 183 225 "Reset"
save "0|3|1|$csv|IIII|0" "after Reset"
import -window root "$shots/xvariabletext-done.png"

kx_focus "$w"
xdotool key ctrl+q
kx_wait_end
echo quit >&3
exec 3>&-
wait "$peer" || true
peer=
echo "xvariabletext: ok (Browse, Next, Previous, Test, a job of row 2 with three bars, auto-advance, Bake, Reset)"
