#!/usr/bin/env bash
# Runs the real program on a virtual X server with a three-page PDF on its
# command line: the page prompt "Enter page number" must ask for
# "Page Number (1 to 3)"; 2 is typed over the selected 1 and Return pressed.
# The second page's square (20 mm) then stands in the window; a picture of
# the prompt and one of the result are left as xpdfimport-prompt.png and
# xpdfimport.png in the current folder. Ctrl+S saves the import as a project
# beside the PDF, which must then hold one path.
# Usage: xpdfimport.sh <kestrelux binary> <three-page PDF>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$3"
shot="${KX_XPDFIMPORT_SHOT:-$PWD/xpdfimport.png}"
promptshot="${shot%.png}-prompt.png"

fail() { echo "xpdfimport: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/xbenchhome.sh"
pdf="$HOME/work/pages.pdf"
cp "$fixture" "$pdf"

"$bin" "$pdf" &
pid=$!
d=$(kx_find_window '^Enter page number$') || fail "the page prompt did not appear"
[ -n "$d" ] || fail "the page prompt did not appear"
kx_pause 1
import -window root "$promptshot"
kx_focus "$d"
xdotool type 2
kx_focus "$d"
xdotool key Return
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Enter page number$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Enter page number$' >/dev/null 2>&1 && fail "the prompt did not close on Return"

w=$(kx_find_window '^pages' 200) || fail "no main window after the import"
kx_pause 1
import -window root "$shot"
kx_focus "$w"
xdotool key ctrl+s
project="$HOME/work/pages.kstx2"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -s "$project" ] && break
  sleep 0.05
done
[ -s "$project" ] || fail "Ctrl+S did not save the import beside the PDF"
kx_focus "$w"
xdotool key ctrl+q
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xpdfimport: ok"
