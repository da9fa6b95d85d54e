#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project holding two bent texts in DejaVu Sans: "BENT ARC" distorted onto
# an arc bowing upward and "PLACED" placed letter by letter on an arc
# bowing downward. Leaves xbenttext.png in the current folder; the letters
# must follow the two arcs and stay readable.
# Usage: xbenttext.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xbenttext: $*" >&2; import -window root "$out/xbenttext-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/work"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "AutoCheckForUpdates": false
}
JSON
design="$HOME/work/bent-text.kstx2"
cat > "$design" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <Shape Type="Text" CutIndex="0" Font="DejaVu Sans,-1,-1,5,50,0,0,0,0,0" Str="BENT ARC" H="20" LS="0" LnS="0" Ah="1" Av="2" Weld="0" BendDistort="1" Bend="1" BendPX="60" BendPY="-15">
        <XForm>1 0 0 1 100 120</XForm>
    </Shape>
    <Shape Type="Text" CutIndex="0" Font="DejaVu Sans,-1,-1,5,50,0,0,0,0,0" Str="PLACED" H="15" LS="0" LnS="0" Ah="1" Av="2" Weld="0" BendDistort="0" Bend="1" BendPX="50" BendPY="12">
        <XForm>1 0 0 1 100 40</XForm>
    </Shape>
</KestreluxProject>
XML

kx_start bent-text "$bin" --forcenew "$design"
kx_place 1400 900
import -window root "$out/xbenttext.png"

# The picture is all this check is for: the program is ended without the
# questions of a modified document.
kx_stop
[ -s "$out/xbenttext.png" ] || fail "no screenshot"
echo "xbenttext: done"
