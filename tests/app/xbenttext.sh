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

"$bin" --forcenew "$design" &
pid=$!
w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name bent-text | head -1) || fail "the window did not open"
[ -n "$w" ] || fail "the window did not open"
xdotool windowmove --sync "$w" 0 0
xdotool windowsize --sync "$w" 1400 900
kx_pause 1
import -window root "$out/xbenttext.png"

# The picture is all this check is for: the program is ended without the
# questions of a modified document.
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ -s "$out/xbenttext.png" ] || fail "no screenshot"
echo "xbenttext: done"
