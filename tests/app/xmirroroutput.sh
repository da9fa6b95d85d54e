#!/usr/bin/env bash
# Mirrored rotary output in the real program on a virtual X server (no
# window manager), against a scripted GRBL on a pseudo-terminal
# (grblpeertool). The device has its rotary on the Y axis (360 units a turn,
# 50 mm across) and, in the second run, "mirrorRotaryOutput" on. Each run
# connects, then a second start hands the project over (the road every
# opened project takes), and Alt+S runs it. The lines the controller got
# are read here: mirrored, the Ys span the unmirrored span turned over
# within the bed's height in the rotary's units. The window of the mirrored
# run, its status line reading "(Mirror output)", is shot as
# xmirroroutput.png in $KX_XMIRROR_SHOTS (default: the current folder).
# Usage: xmirroroutput.sh <kestrelux binary> <grblpeertool binary> <project>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
peertool="$3"
fixture="$4"
shots="${KX_XMIRROR_SHOTS:-$PWD}"

fail() {
  echo "xmirroroutput: $*" >&2
  kx_stacks "${pid:-}"
  [ -f "${log:-}" ] && tail -30 "$log" >&2
  cp "$HOME"/*.text "$shots/" 2>/dev/null || true
  exit 1
}

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
peer=
log="$HOME/Documents/KestreluxLog.txt"
cp "$fixture" "$HOME/design.kstx2"

# run <name> <mirror true|false>: one program run that streams the project
# to a new peer; the peer's record is left in $HOME/<name>.text.
run() {
  local name="$1" mirror="$2"
  rm -rf "$KX_SETTINGSFOLDER" "$HOME/peer.cmd" "$HOME/peer.out" "$HOME/Documents"
  mkdir -p "$KX_SETTINGSFOLDER"
  mkfifo "$HOME/peer.cmd"
  "$peertool" "$KX_SETTINGSFOLDER" 240 < "$HOME/peer.cmd" > "$HOME/peer.out" &
  peer=$!
  exec 3>"$HOME/peer.cmd"
  for _ in $(seq 1 "$(kx_polls 200)"); do
    [ -s "$HOME/peer.out" ] && break
    sleep 0.05
  done
  [ -s "$HOME/peer.out" ] || fail "the peer did not start"
  # The rotary, and the mirror asked for or not, in the device's settings.
  python3 - "$KX_SETTINGSFOLDER/prefs.ini" "$mirror" <<'PY'
import json, sys
path, mirror = sys.argv[1], sys.argv[2] == "true"
with open(path) as f:
    prefs = json.load(f)
prefs["DeviceList"][0].setdefault("Settings", {}).update(
    {"rotaryMode": True, "rotaryAxis": 1, "rotarySteps": 360, "rotaryDiameter": 50, "mirrorRotaryOutput": mirror})
with open(path, "w") as f:
    json.dump(prefs, f, indent=2)
PY
  kx_start untitled "$bin" -d
  for _ in $(seq 1 "$(kx_polls 200)"); do
    [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] && break
    sleep 0.05
  done
  [ -f "$KX_SETTINGSFOLDER/peer-greeted" ] || fail "the program never greeted the controller"
  kx_wait_log 'Machine state: Ready' "the machine ready"
  "$bin" "$HOME/design.kstx2" || fail "the second start ended with $?"
  w=$(kx_find_window '^design - ') || fail "the project did not open"
  echo clear >&3
  kx_settled "$w"
  kx_focus "$w"
  xdotool key alt+s
  local done=
  for _ in $(seq 1 "$(kx_polls 200)"); do
    rm -f "$HOME/$name.info"
    echo "dump $HOME/$name" >&3
    for _ in $(seq 1 "$(kx_polls 20)"); do
      [ -f "$HOME/$name.info" ] && break
      sleep 0.05
    done
    grep -qx 'last M2' "$HOME/$name.info" 2>/dev/null && { done=1; break; }
    sleep 0.1
  done
  [ -n "$done" ] || fail "the $name job did not end with M2"
  [ "$mirror" = true ] && kx_shot "$shots/xmirroroutput.png" "$w"
  kx_focus "$w"
  xdotool key ctrl+q
  kx_wait_end "after Ctrl+Q ($name)"
  echo quit >&3
  exec 3>&-
  wait "$peer" || true
  peer=
}

run plain false
run mirrored true
# A reader of this check's own: follows G90 and G91 and takes the Y of
# every G1 move (the burn and the scan; the rapid park at the end is left
# out). Mirrored, the Ys span the plain span turned over: Y becomes k - Y,
# k being the bed height (300 mm) in the rotary's units, 360 / (pi x 50) to
# the millimetre. (The fill's scan lines keep to their own grid, so only
# the span is compared; the relative words' rounding adds up to a few
# hundredths at most.)
python3 - "$HOME/plain.text" "$HOME/mirrored.text" <<'PY' || fail "the mirrored job does not mirror the plain one"
import math, re, sys

def ys(path):
    relative, y, out = False, 0.0, []
    for line in open(path):
        line = line.strip()
        if "G90" in line:
            relative = False
        if "G91" in line:
            relative = True
        word = re.search(r"Y(-?[0-9.]+)", line)
        if word:
            y = y + float(word.group(1)) if relative else float(word.group(1))
        if re.match(r"G0?1(?![0-9])", line):
            out.append(y)
    return out

plain, mirrored = ys(sys.argv[1]), ys(sys.argv[2])
if len(plain) < 10 or len(mirrored) < 10:
    sys.exit("too few moves: %d and %d" % (len(plain), len(mirrored)))
k = 360 / (math.pi * 50) * 300
low, high = k - max(plain), k - min(plain)
print("plain Y %.3f..%.3f, mirrored Y %.3f..%.3f, expected %.3f..%.3f"
      % (min(plain), max(plain), min(mirrored), max(mirrored), low, high))
ok = max(plain) - min(plain) > 1 and abs(min(mirrored) - low) < 0.05 and abs(max(mirrored) - high) < 0.05
sys.exit(0 if ok else 1)
PY
echo "xmirroroutput: ok"
