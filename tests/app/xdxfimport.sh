#!/usr/bin/env bash
# Runs the real program on a virtual X server with a DXF drawing on its
# command line: a closed periodic spline in model space and a circle in paper
# space. The import report "DXF import" must appear (it names the circle left
# out; a picture of it is left as xdxfimport-report.png); Return closes it.
# Alt+X then exports the design as out.dxf, which python3-ezdxf reads: one
# entity, whose length and size are those of the spline that ezdxf evaluates
# from the fixture's own knots and control points. Then a text file and an
# empty file named .dxf, imported with Ctrl+I, each bring up "Nothing
# imported" naming the file and the reason, and the design stays as it was.
# Leaves xdxfimport.png (the window after the import), xdxfimport-notes.png
# and xdxfimport-empty.png (the two refusals) in the current folder.
# Usage: xdxfimport.sh <kestrelux binary> <dxf file>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fixture="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
out="$PWD"
shot="$out/xdxfimport.png"
reportshot="$out/xdxfimport-report.png"

fail() { echo "xdxfimport: $*" >&2; import -window root "$out/xdxfimport-failed.png" 2>/dev/null || true; kx_stacks "${pid:-}"; exit 1; }

/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || { echo "xdxfimport: python3-ezdxf is missing (scripts/setup installs it); skipped"; exit 0; }

. "$(dirname "$0")/xbenchhome.sh"
drawing="$HOME/work/layout.dxf"
cp "$fixture" "$drawing"

# answer_box TITLE SHOT WHAT: waits for the box titled TITLE (WHAT names it
# in a failure), keeps a picture of the screen as SHOT and closes the box
# with Return.
answer_box() {
  local box
  box=$(kx_find_window "^$1\$") || fail "$3 did not appear"
  [ -n "$box" ] || fail "$3 did not appear"
  kx_pause 1
  import -window root "$2"
  kx_focus "$box"
  xdotool key Return
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "$3 did not close on Return"
}

"$bin" "$drawing" &
pid=$!
answer_box 'DXF import' "$reportshot" "the import report"

w=$(kx_find_window '^layout' 200) || fail "no main window after the import"
kx_pause 1
import -window root "$shot"

. "$(dirname "$0")/xfiledialog.sh"

exported="$HOME/work/out.dxf"
kx_focus "$w"
xdotool key alt+x
answer_dialog 'Export .* vectors to file' "$exported"
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$exported" ] && break
  sleep 0.05
done
[ -s "$exported" ] || fail "out.dxf was not written"

/usr/bin/python3 - "$exported" "$drawing" <<'PY' || fail "the exported drawing is not the spline the file defines"
import sys
import ezdxf
from ezdxf import path
from ezdxf.math import BSpline

entities = list(ezdxf.readfile(sys.argv[1]).modelspace())
if len(entities) != 1:
    sys.exit("exported: %s" % [e.dxftype() for e in entities])
ours = list(path.make_path(entities[0]).flattening(0.001))
spline = [e for e in ezdxf.readfile(sys.argv[2]).modelspace() if e.dxftype() == 'SPLINE'][0]
points = [tuple(p)[:2] for p in spline.control_points]
knots = list(spline.knots)
degree = spline.dxf.degree
curve = BSpline(points, order=degree + 1, knots=knots)
a, b = knots[degree], knots[len(points)]
theirs = [curve.point(a + (b - a) * i / 4000) for i in range(4001)]


def length(p):
    return sum((q - r).magnitude for r, q in zip(p, p[1:]))


def size(p):
    return (max(v.x for v in p) - min(v.x for v in p), max(v.y for v in p) - min(v.y for v in p))


print("xdxfimport: length %.3f (the file's curve %.3f), size %.3f x %.3f (%.3f x %.3f)"
      % ((length(ours), length(theirs)) + size(ours) + size(theirs)))
ok = abs(length(ours) - length(theirs)) < 0.002 * length(theirs)
ok = ok and all(abs(x - y) < 0.05 for x, y in zip(size(ours), size(theirs)))
sys.exit(0 if ok else 1)
PY

# A text file and an empty file named .dxf, through Ctrl+I: each is refused
# in a box that names it and says why, and the design keeps its one shape.
printf 'These are notes, not a drawing.\n' > "$HOME/work/notes.dxf"
: > "$HOME/work/empty.dxf"
for name in notes empty; do
  kx_focus "$w"
  xdotool key ctrl+i
  answer_dialog 'Import a file' "$HOME/work/$name.dxf"
  answer_box 'Nothing imported' "$out/xdxfimport-$name.png" "the box for $name.dxf"
done
rm -f "$exported"
kx_focus "$w"
xdotool key alt+x
answer_dialog 'Export .* vectors to file' "$exported"
for _ in $(seq 1 "$(kx_polls 100)"); do
  [ -s "$exported" ] && break
  sleep 0.05
done
[ -s "$exported" ] || fail "out.dxf was not written again"
/usr/bin/python3 -c '
import sys, ezdxf
n = len(list(ezdxf.readfile(sys.argv[1]).modelspace()))
sys.exit(0 if n == 1 else "the refused files changed the design: %d entities" % n)' "$exported" || fail "the refused files changed the design"

# Closing asks to save the changed design; Discard ends the program.
kx_focus "$w"
xdotool key ctrl+q
question=$(kx_find_window 'Save Project' 200) || fail "no save question"
kx_focus "$question"
xdotool key alt+d
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "xdxfimport: ok"
