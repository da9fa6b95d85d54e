#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project holding a bent text in DejaVu Sans ("BENT ARC" on an arc bowing
# upward) and an 80 mm Code 128 barcode of "KX-2024-0815" with its digits
# shown below the bars. Leaves xbarcode.png in the current folder; the bars
# must fill the barcode's box and the digits stand below them as letters.
# Usage: xbarcode.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xbarcode: $*" >&2; import -window root "$out/xbarcode-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/work"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "AutoCheckForUpdates": false
}
JSON
design="$HOME/work/barcode.kstx2"
cat > "$design" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <Shape Type="Text" CutIndex="0" Font="DejaVu Sans,-1,-1,5,50,0,0,0,0,0" Str="BENT ARC" H="20" LS="0" LnS="0" Ah="1" Av="2" Weld="0" BendDistort="1" Bend="1" BendPX="60" BendPY="-15">
        <XForm>1 0 0 1 100 120</XForm>
    </Shape>
    <Shape Type="BarCode" CutIndex="0" W="80" H="20" Content="KX-2024-0815" BarCodeType="20" ShowText="1" ProcessControlChars="0">
        <XForm>1 0 0 1 100 50</XForm>
    </Shape>
</KestreluxProject>
XML

kx_start barcode "$bin" --forcenew "$design"
kx_place 1400 900
import -window root "$out/xbarcode.png"

# The picture is all this check is for: the program is ended without the
# questions of a modified document.
kx_stop
[ -s "$out/xbarcode.png" ] || fail "no screenshot"
echo "xbarcode: done"
