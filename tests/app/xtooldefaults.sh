#!/usr/bin/env bash
# Runs the real program on a virtual X server twice with a device whose
# default layers include the two tool layers (kept in the device's
# "DefaultToolCutList") and ends each run with Ctrl+Q, so that each run reads
# the settings at its start and writes them at its end. python3 reads the
# saved preferences after each run: the tool layers' defaults are there as
# they were, beside the cut layer's.
# Usage: xtooldefaults.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"

fail() { echo "xtooldefaults: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench GRBL", "GUID": "BenchGrbl1",
                 "Width": 400, "Height": 300,
                 "DefaultCutList": [{"type": "Cut", "index": 2, "name": "Cut", "speed": 33, "maxPower": 45}],
                 "DefaultToolCutList": [{"type": "Tool", "index": 30, "name": "T1"},
                                        {"type": "Tool", "index": 31, "name": "T2"}]}]}
JSON
# What the saved file holds of the device's default layers: "index:type"
# of each, the cut layer's speed and power.
defaults() {
  python3 - "$KX_SETTINGSFOLDER/prefs.ini" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))["DeviceList"][0]
cut = d.get("DefaultCutList", [])
print(" ".join("%s:%s" % (e.get("index"), e.get("type")) for e in cut + d.get("DefaultToolCutList", [])),
      *("%g/%g" % (e.get("speed"), e.get("maxPower")) for e in cut))
PY
}
want="2:Cut 30:Tool 31:Tool 33/45"

for run in 1 2; do
  kx_start "Bench GRBL" "$bin"
  kx_settled
  kx_focus "$w" "run $run: the window took no Ctrl+Q"
  xdotool key ctrl+q
  kx_wait_end "after Ctrl+Q in run $run"
  got=$(defaults)
  [ "$got" = "$want" ] || fail "after run $run the device's defaults are \"$got\", not \"$want\""
done
echo "xtooldefaults: ok"
