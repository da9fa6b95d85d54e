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

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
mkdir -p "$KX_SETTINGSFOLDER" "$HOME/work"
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

"$bin" --forcenew "$design" &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name barcode | head -1) || fail "the window did not open"
[ -n "$w" ] || fail "the window did not open"
xdotool windowmove --sync "$w" 0 0
xdotool windowsize --sync "$w" 1400 900
kx_pause 1
import -window root "$out/xbarcode.png"

# The picture is all this check is for: the program is ended without the
# questions of a modified document.
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ -s "$out/xbarcode.png" ] || fail "no screenshot"
echo "xbarcode: done"
