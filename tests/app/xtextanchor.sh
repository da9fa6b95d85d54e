#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project holding a right-aligned "AVAWAY To" in DejaVu Sans, 20 mm high,
# anchored on a vertical guide line. Leaves xtextanchor.png in the current
# folder and checks in it that the text's last ink meets the guide: some
# ink within a few pixels left of the line, none past it.
# Usage: xtextanchor.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xtextanchor: $*" >&2; import -window root "$out/xtextanchor-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/work"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "AutoCheckForUpdates": false
}
JSON
design="$HOME/work/text-anchor.kstx2"
cat > "$design" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <Shape Type="Text" CutIndex="0" Font="DejaVu Sans,-1,-1,5,50,0,0,0,0,0" Str="AVAWAY To" H="20" LS="0" LnS="0" Ah="2" Av="2" Weld="0">
        <XForm>1 0 0 1 150 100</XForm>
    </Shape>
    <Shape Type="Path" CutIndex="0" PrimID="0">
        <XForm>1 0 0 1 0 0</XForm>
        <VertList>V150 80c0x1c1x1V150 140c0x1c1x1</VertList>
        <PrimList>LineOpen</PrimList>
    </Shape>
</KestreluxProject>
XML

kx_start text-anchor "$bin" --forcenew "$design"
kx_place 1400 900
import -window root "$out/xtextanchor.png"

# The picture is all the program is needed for: it is ended without the
# questions of a modified document.
kx_stop

# The guide is the column with the most ink; the text is the ink beside it.
/usr/bin/python3 - "$out/xtextanchor.png" <<'PY' || fail "the text does not end on its anchor (see xtextanchor.png)"
import sys
from PIL import Image
img = Image.open(sys.argv[1]).convert("L")
px = img.load()
# Inside the page of the 1400 x 900 window, clear of its border and the
# rulers; ink is what the canvas draws darker than its background and grid.
x0, x1, y0, y1 = 80, 940, 190, 760
dark = lambda x, y: px[x, y] < 100
counts = {x: sum(1 for y in range(y0, y1) if dark(x, y)) for x in range(x0, x1)}
guide = max(counts, key=lambda x: counts[x])
rows = [y for y in range(y0, y1) if dark(guide, y)]
top, bottom = min(rows), max(rows)
text = [(x, y) for y in range(top, bottom + 1) for x in range(x0, x1)
        if dark(x, y) and abs(x - guide) > 2]
if not text:
    sys.exit("no text ink beside the guide")
right = max(x for x, _ in text)
left = min(x for x, _ in text)
print("guide", guide, "text", left, "to", right)
if right > guide:
    sys.exit("the text runs past its anchor")
if guide - right > 6:
    sys.exit("the text ends %d pixels short of its anchor" % (guide - right))
PY
