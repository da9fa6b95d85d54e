#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with one
# device, "Shop Laser", and imports twice a bundle (made here with python3's
# zipfile) that holds that device, by its identifier, with a wider bed. The
# device's row says it is installed and offers replace or a copy: the first
# import keeps the offer (replace), the second takes "add a copy" by keys
# (Tab from the list to the row's choice, Down). After Ctrl+Q python3 reads
# the saved preferences: the installed device took the bundle's bed in its
# place and identity, and one copy was added beside it. The dialog is left
# as xbundledevice.png in the current folder.
# Usage: xbundledevice.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XSHOT_DIR:-$PWD}"

fail() { echo "xbundledevice: $*" >&2; import -window root "$shots/xbundledevice-failed.png" 2>/dev/null || true
         kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
mkdir -p "$HOME/work" "$HOME/Documents"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Shop Laser", "GUID": "ShopLaser1",
                 "Width": 400, "Height": 300}]}
JSON
python3 - "$HOME/work/shop.kxzip" <<'PY'
import json, sys, zipfile
device = json.dumps({"DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Shop Laser",
                                     "GUID": "ShopLaser1", "Width": 650, "Height": 300}]})
manifest = {"KestreluxSoftware": {"version": {"Bundle": "1.0", "Kestrelux": "1.7.03"}, "manifest": [
    {"action": "import-device", "group": "Devices", "name": "Shop Laser", "filename": "ShopLaser1.kxdev",
     "icon": "protocol:GRBL", "size": len(device)}]}}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("ShopLaser1.kxdev", device)
    z.writestr("KestreluxSoftware.json", json.dumps(manifest, indent=4))
PY

cd "$HOME/work"
kx_start "Shop Laser" "$bin"
kx_settled

# File > Bundles > Import Bundle (from the bottom of the File menu: Exit,
# Save Background Capture, the two Print entries, then Bundles), the bundle
# typed into the file dialog; prints the import dialog's id.
open_bundle() {
  kx_focus "$w" "the window did not take Alt+F"
  xdotool key alt+f
  kx_wait_popup "Alt+F opened no File menu"
  xdotool key --delay 80 Up Up Up Up Up Right
  kx_wait_popup "Right opened no Bundles menu" 2
  xdotool key Return
  local f
  f=$(kx_find_window "^Import Bundle\$") || fail "no file dialog \"Import Bundle\" appeared"
  kx_settled "$f"
  kx_focus "$f"
  xdotool type --delay 20 "$HOME/work/shop.kxzip"
  xdotool key Return
  kx_find_window "^Bundle Import\$" || fail "no \"Bundle Import\" window appeared"
}

# First: the row offers to replace the installed device; Return imports.
d=$(open_bundle)
kx_shot "$shots/xbundledevice.png" "$d"
kx_focus "$d"
xdotool key Return
kx_wait_gone "^Bundle Import\$" "the first import"

# Second: Tab from the list reaches the row's choice, Down takes the copy.
d=$(open_bundle)
kx_settled "$d"
kx_focus "$d"
xdotool key Tab
xdotool key Down
kx_settled "$d"
import -window root "$shots/xbundledevice-copy.png"
xdotool key Return
kx_wait_gone "^Bundle Import\$" "the second import"

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
kx_wait_end

got=$(python3 - "$KX_SETTINGSFOLDER/prefs.ini" <<'PY'
import json, sys
devices = json.load(open(sys.argv[1]))["DeviceList"]
print("; ".join("%s %s %g" % (d["DisplayName"], "own" if d["GUID"] == "ShopLaser1" else "new", d["Width"])
                for d in devices))
PY
)
want="Shop Laser own 650; Shop Laser (1) new 650"
[ "$got" = "$want" ] || fail "the saved devices are \"$got\", not \"$want\""
echo "xbundledevice: ok"
