#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with the
# SHX test fonts as its SHX folder and the Unicode test font as the default
# text font: opens a project holding a text in that font, then writes a
# second text with the text tool (Ctrl+T, a click, typing, Escape). Leaves
# xshxtext.png (the screen afterwards) in the current folder; the glyphs
# must stand upright and read "HIT" and "TIX H".
# Usage: xshxtext.sh <kestrelux binary> <SHX font folder>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
fonts="$(cd "$3" && pwd)"
out="$PWD"

fail() { echo "xshxtext: $*" >&2; import -window root "$out/xshxtext-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/work"

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "AutoCheckForUpdates": false,
  "SHXPath": "$fonts",
  "DefaultFontName": "unifont",
  "DefaultFontHeight": 20
}
JSON
design="$HOME/work/shx-text.kstx2"
cat > "$design" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <Shape Type="Text" CutIndex="0" Font="unifont" FontFlags="2" Str="HIT" H="30" LS="0" LnS="0" Ah="0" Av="0">
        <XForm>1 0 0 1 20 80</XForm>
    </Shape>
</KestreluxProject>
XML

kx_start shx-text "$bin" --forcenew "$design"
kx_place 1400 900
eval "$(xdotool getwindowgeometry --shell "$w")"
kx_focus "$w"
xdotool key ctrl+t
kx_pause 0.3
xdotool mousemove $((X + 700)) $((Y + 600)) click 1
kx_pause 0.3
xdotool type --delay 80 'TIX H'
xdotool key Escape
kx_pause 0.5
import -window root "$out/xshxtext.png"

# The picture is all this check is for: the program is ended without the
# questions of a modified document.
kx_stop
[ -s "$out/xshxtext.png" ] || fail "no screenshot"
echo "xshxtext: done"
