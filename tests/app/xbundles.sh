#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager), as any
# user starts it, with one device, one material library and a saved vendor
# description. File > Bundles holds all three entries (no environment
# variable is needed for the vendor's); Export Bundle and Export Vendor
# Bundle show their lists (and the vendor's panel);
# Import Bundle reads a vendor bundle made here with python3's zipfile (a
# hand-written manifest and one material library), shows its panel, and
# "Import" puts the library into Documents/Kestrelux/MaterialLibraries.
# Pictures of the screen are left as xbundles-menu.png, xbundles-export.png,
# xbundles-vendor.png and xbundles-import.png in the current folder.
# Usage: xbundles.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XBUNDLES_SHOTS:-$PWD}"

fail() { echo "xbundles: $*" >&2; kx_stacks "${pid:-}"; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
unset KX_ISVENDOR
mkdir -p "$KX_SETTINGSFOLDER" "$HOME/libs" "$HOME/work" "$HOME/Documents"
cat > "$HOME/libs/Plywood.ckx" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxLibrary DisplayName="Plywood">
</KestreluxLibrary>
XML
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "MaterialLibraries": ["$HOME/libs/Plywood.ckx"],
 "DeviceList": [{"Name": "GRBL", "DisplayName": "Shop Laser", "GUID": "ShopLaser1", "Width": 400, "Height": 300,
                 "LastDevLibraryPath": "$HOME/libs/Plywood.ckx"}]}
JSON
# The vendor description (with a 600 x 200 banner) and the bundle to import.
python3 - "$KX_SETTINGSFOLDER/vendor.json" "$HOME/work/acme.kxvendor" <<'PY'
import base64, json, struct, sys, zipfile, zlib
def png(w, h):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = b"".join(b"\x00" + b"".join(bytes((40 + x * 200 // w, 90 + y * 100 // h, 200 - x * 150 // w))
                                         for x in range(w)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
vendor = {"vendor_name": "Acme Lasers", "vendor_about": "Cutters for makers.\nSince 2026.",
          "vendor_url": "acme.example", "support_url": "https://acme.example/help",
          "support_email": "help@acme.example", "banner_png": base64.b64encode(png(600, 200)).decode(),
          "device_png": ""}
with open(sys.argv[1], "w") as f:
    json.dump(vendor, f, indent=4)
library = b'<?xml version="1.0" encoding="UTF-8"?>\n<KestreluxLibrary DisplayName="Acme Acrylic">\n</KestreluxLibrary>\n'
manifest = {"KestreluxSoftware": {"version": {"Bundle": "1.0", "Kestrelux": "1.7.03"}, "manifest": [
    {"action": "import-cutlib", "group": "Material Libraries", "name": "Acme Acrylic", "filename": "acrylic.ckx",
     "source": "acrylic.ckx", "icon": "filetype:material-library", "size": len(library)}]}}
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("acrylic.ckx", library)
    z.writestr("vendor.json", json.dumps(vendor))
    z.writestr("KestreluxSoftware.json", json.dumps(manifest, indent=4))
PY

cd "$HOME/work"
kx_start untitled "$bin"
kx_settled
# The quick help of a first start stands over the canvas: Escape closes it.
for v in $(xdotool search --onlyvisible --name . 2>/dev/null); do
  [ "$v" = "$w" ] && continue
  case "$(xdotool getwindowname "$v" 2>/dev/null)" in
    *Help*) kx_take_focus "$v" && xdotool key Escape || true ;;
  esac
done
kx_wait_gone Help "the quick help"

# File > Bundles > the n-th entry: the menus open by keyboard, the sub-menu
# by Right (from the bottom: Exit, Save Background Capture, the two Print
# entries, then Bundles; disabled entries are skipped); its three entries are
# reached with Down. A second argument keeps a picture of the open menu.
bundles() {
  kx_focus "$w" "the window did not take Alt+F"
  xdotool key alt+f
  kx_wait_popup "Alt+F opened no File menu"
  xdotool key --delay 80 Up Up Up Up Up Right
  kx_wait_popup "Right opened no Bundles menu" 2
  [ -z "${2:-}" ] || kx_shot "$2" "$menu"
  for _ in $(seq 2 "$1"); do xdotool key Down; done
  xdotool key Return
}
# Waits for a window of that exact title; prints its id.
await() {
  local id=
  for _ in $(seq 1 "$(kx_polls 200)"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.05
  done
  [ -n "$id" ] || fail "no \"$1\" window appeared"
  echo "$id"
}

bundles 2 "$shots/xbundles-menu.png"
d=$(await "Export Bundle")
kx_shot "$shots/xbundles-export.png" "$d"
kx_focus "$d"
xdotool key Escape

bundles 3
d=$(await "Export Vendor Bundle")
kx_shot "$shots/xbundles-vendor.png" "$d"
kx_focus "$d"
xdotool key Escape

bundles 1
f=$(await "Import Bundle")
# Its file name box takes the keys once the dialog is painted.
kx_settled "$f"
kx_focus "$f"
xdotool type --delay 20 "$HOME/work/acme.kxvendor"
xdotool key Return
d=$(await "Bundle Import")
kx_shot "$shots/xbundles-import.png" "$d"
kx_focus "$d"
xdotool key Return
target="$HOME/Documents/Kestrelux/MaterialLibraries/acrylic.ckx"
for _ in $(seq 1 "$(kx_polls 200)"); do
  [ -f "$target" ] && break
  sleep 0.05
done
[ -f "$target" ] || fail "the import did not write $target"
grep -q "Acme Acrylic" "$target" || fail "$target does not hold the bundle's library"

kx_focus "$w" "the window did not take the focus for Ctrl+Q"
xdotool key ctrl+q
kx_wait_end
echo "xbundles: ok"
