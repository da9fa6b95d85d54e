#!/usr/bin/env bash
# Makes docs/screenshot.png again: the real program on a virtual X server
# (no window manager), with a settings folder of its own that holds one GRBL
# device of 200 x 150 mm, and a small design on four layers written below.
# The device's port is a pseudo-terminal that nobody answers, so no real
# serial port is opened. Nothing of the user's settings or files is touched.
#   docs/make-screenshot.sh [kestrelux binary] [output png]
# Defaults: build/src/app/kestrelux (scripts/run builds it) and
# docs/screenshot.png.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
  bin="$(realpath -m "${1:-$top/build/src/app/kestrelux}")"
  out="$(realpath -m "${2:-$top/docs/screenshot.png}")"
  if [ ! -x "$bin" ]; then
    echo "make-screenshot: no program at $bin; build it with scripts/run first" >&2
    exit 2
  fi
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" --inside "$bin" "$out"
fi
bin="$2"
out="$3"

fail() {
  echo "make-screenshot: $*" >&2
  exit 1
}

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
pid=
pty=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$pty" ] && kill "$pty" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

mkdir -p "$KX_SETTINGSFOLDER" "$HOME/work"

# The silent controller: holds a pseudo-terminal open, prints its path and
# reads (and drops) what the program sends until it is ended.
python3 -c '
import os, pty, sys
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while os.read(master, 4096):
    pass
' > "$HOME/pty.path" &
pty=$!
for _ in $(seq 1 100); do
  [ -s "$HOME/pty.path" ] && break
  sleep 0.05
done
port=$(head -1 "$HOME/pty.path")
[ -n "$port" ] || fail "no pseudo-terminal"

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<EOF
{
  "AutoCheckForUpdates": false,
  "DefaultDevice": 0,
  "DeviceList": [
    { "Name": "GRBL", "DisplayName": "GRBL", "Type": "Serial", "Width": 200, "Height": 150,
      "Settings": { "CommPort": "$port" } }
  ]
}
EOF

# A name tag: a rounded frame and two holes cut through (C00, cut), the name
# engraved as a fill (C01), a hexagon scored as a line (C02) and a filled
# circle engraved lightly (C03).
design="$HOME/work/name-tag.kstx2"
cat > "$design" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" DeviceName="GRBL" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <CutSetting type="Cut">
        <index Value="0"/>
        <name Value="C00"/>
        <maxPower Value="80"/>
        <maxPower2 Value="80"/>
        <speed Value="10"/>
        <priority Value="3"/>
    </CutSetting>
    <CutSetting type="Scan">
        <index Value="1"/>
        <name Value="C01"/>
        <maxPower Value="35"/>
        <maxPower2 Value="35"/>
        <speed Value="150"/>
        <interval Value="0.1"/>
        <priority Value="0"/>
    </CutSetting>
    <CutSetting type="Cut">
        <index Value="2"/>
        <name Value="C02"/>
        <maxPower Value="20"/>
        <maxPower2 Value="20"/>
        <speed Value="40"/>
        <priority Value="1"/>
    </CutSetting>
    <CutSetting type="Scan">
        <index Value="3"/>
        <name Value="C03"/>
        <maxPower Value="15"/>
        <maxPower2 Value="15"/>
        <speed Value="200"/>
        <interval Value="0.2"/>
        <priority Value="2"/>
    </CutSetting>
    <Shape Type="Rect" CutIndex="0" W="160" H="90" Cr="8">
        <XForm>1 0 0 1 100 75</XForm>
    </Shape>
    <Shape Type="Ellipse" CutIndex="0" Rx="3" Ry="3">
        <XForm>1 0 0 1 32 108</XForm>
    </Shape>
    <Shape Type="Ellipse" CutIndex="0" Rx="3" Ry="3">
        <XForm>1 0 0 1 168 108</XForm>
    </Shape>
    <Shape Type="Text" CutIndex="1" Font="DejaVu Sans" Str="Kestrelux" H="18" LS="0" LnS="0" Ah="1" Av="1" Bold="1">
        <XForm>1 0 0 1 112 75</XForm>
    </Shape>
    <Shape Type="Polygon" CutIndex="2" Rx="16" Ry="16" N="6">
        <XForm>1 0 0 1 44 58</XForm>
    </Shape>
    <Shape Type="Ellipse" CutIndex="3" Rx="9" Ry="9">
        <XForm>1 0 0 1 44 58</XForm>
    </Shape>
</KestreluxProject>
EOF

"$bin" "$design" &
pid=$!
w=$(timeout 60 xdotool search --sync --onlyvisible --name name-tag | head -1) || fail "the window did not open"
[ -n "$w" ] || fail "the window did not open"
xdotool windowmove --sync "$w" 0 0
xdotool windowsize --sync "$w" 1400 900
# The window lays itself out again at the new size and repaints.
sleep 2
import -window "$w" "$out"

# The design is unchanged, so closing asks nothing.
xdotool windowfocus --sync "$w" key ctrl+q
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end after Ctrl+Q"
rc=0
wait "$pid" || rc=$?
pid=
[ "$rc" = 0 ] || fail "the program ended with $rc"
echo "make-screenshot: wrote $out"
