#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with a
# project holding a text "HELLO" in DejaVu Sans and a QR code of a Wi-Fi
# network. Three pictures are left in the current folder:
#  - xtextui-fonts.png: the text selected and the option bar's font list open
#    (sections "Favorite", "Recent", "All Fonts" as the preferences give them);
#  - xtextui-edit.png: "Edit Text Shape" opened by a double click on the text,
#    after typing " WORLD" (the canvas follows the keys);
#  - xtextui-barcode.png: "Bar Code Properties" opened by a double click on
#    the QR code, on its WIFI page with the network's fields filled in.
# Positions are measured from the window's top left corner in the default
# layout at 1400 x 900 and can be moved with the variables named below.
# Usage: xtextui.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xtextui: $*" >&2; import -window root "$out/xtextui-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/work"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{
  "AutoCheckForUpdates": false,
  "AlwaysTextDlg": true,
  "DefaultFontName": "DejaVu Sans",
  "FontFavorites": [{"flags": 0, "name": "DejaVu Serif"}]
}
JSON
design="$HOME/work/textui.kstx2"
cat > "$design" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <Shape Type="Text" CutIndex="0" Font="DejaVu Sans,-1,-1,5,50,0,0,0,0,0" Str="HELLO" H="20" LS="0" LnS="0" Ah="1" Av="1" Weld="1">
        <XForm>1 0 0 1 100 120</XForm>
    </Shape>
    <Shape Type="BarCode" CutIndex="0" W="40" H="40" Content="WIFI:S:home;T:WPA;;" BarCodeType="58" ShowText="0" ProcessControlChars="0">
        <XForm>1 0 0 1 100 50</XForm>
    </Shape>
</KestreluxProject>
XML

kx_start textui "$bin" --forcenew "$design"
[ -n "$w" ] || fail "the window did not open"
xdotool windowmove --sync "$w" 0 0
xdotool windowsize --sync "$w" 1900 1040
kx_settled
[ "${KX_XTEXTUI_LAYOUT:-}" = 1 ] && { import -window root "$out/xtextui-layout.png"; kill "$pid"; exit 0; }

# The text: one click selects it and binds the option bar to it.
text_x=${KX_XTEXTUI_TEXT_X:-443}; text_y=${KX_XTEXTUI_TEXT_Y:-485}
xdotool mousemove "$text_x" "$text_y" click 1
# The font picker's arrow on the text option bar (the program takes the
# selecting click first).
xdotool mousemove "${KX_XTEXTUI_FONT_X:-872}" "${KX_XTEXTUI_FONT_Y:-91}" click 1
kx_wait_popup "the font picker opened no list"
import -window root "$out/xtextui-fonts.png"
xdotool key Escape
kx_wait_no_popup "the font list did not close on Escape"

# Edit Text Shape by a double click on the text.
xdotool mousemove "$text_x" "$text_y" click --repeat 2 --delay 80 1
d=$(kx_find_window '^Edit Text Shape$' 200) || fail "Edit Text Shape did not open"
kx_focus "$d"
xdotool key End
xdotool type --delay 60 " WORLD"
kx_shot "$out/xtextui-edit.png" "$d"
xdotool key Escape
for _ in $(seq 1 "$(kx_polls 100)"); do
  xdotool search --onlyvisible --name '^Edit Text Shape$' >/dev/null 2>&1 || break
  sleep 0.05
done
xdotool search --onlyvisible --name '^Edit Text Shape$' >/dev/null 2>&1 && fail "Edit Text Shape did not close on Escape"

# Bar Code Properties by a double click on the left edge of the QR code's
# first finder square (a click inside the outline is no hit); a Wi-Fi content
# opens on the WIFI page.
xdotool mousemove "${KX_XTEXTUI_QR_X:-457}" "${KX_XTEXTUI_QR_Y:-692}" click 1
# Apart by more than the double-click time, or the program counts this
# click and the two below as one triple click: a pause no event replaces.
kx_pause 0.5
xdotool mousemove "${KX_XTEXTUI_QR_X:-457}" "${KX_XTEXTUI_QR_Y:-692}" click --repeat 2 --delay 80 1
b=$(kx_find_window '^Bar Code Properties$' 200) || fail "Bar Code Properties did not open"
kx_shot "$out/xtextui-barcode.png" "$b"

# The pictures are all this check is for: the program is ended without the
# questions of a modified document.
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
for f in fonts edit barcode; do
  [ -s "$out/xtextui-$f.png" ] || fail "no screenshot $f"
done
echo "xtextui: done"
