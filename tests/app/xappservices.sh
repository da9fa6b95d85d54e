#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) and opens,
# through shortcuts given in the settings folder's hotkeys.json, the Hotkey
# Editor, the preferences backup browser on two dated backups (and a file
# that is no backup), "Help and Notes", "Project Notes" and the update check
# against an update service on the loopback address that offers a newer
# version; then generates support data and decodes the clipboard's text with
# Python. Leaves xapp-<name>.png for each in the current folder.
# Usage: xappservices.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1280x900x24" "$0" --inside "$@"
fi
bin="$2"
out="$PWD"

fail() { echo "xappservices: $*" >&2; import -window root "$out/xappservices-failed.png" 2>/dev/null || true; exit 1; }

. "$(dirname "$0")/../support/xstart.sh"
kx_x_home
# The update service (below) ends with the check.
peer=
mkdir -p "$KX_SETTINGSFOLDER/backup/prefs" "$HOME/www/Kestrelux/cv_private"
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{ "AutoCheckForUpdates": false }
JSON
cat > "$KX_SETTINGSFOLDER/hotkeys.json" <<JSON
{
  "actionEdit_Hotkeys": "Ctrl+Alt+Shift+1",
  "actionLoad_Prefs_Backup": "Ctrl+Alt+Shift+2",
  "actionHelp_and_Notes": "Ctrl+Alt+Shift+3",
  "action_ShowNotes": "Ctrl+Alt+Shift+4",
  "actionCheck_for_Updates": "Ctrl+Alt+Shift+5",
  "actionGenerate_Support_Data": "Alt+F9"
}
JSON
cat > "$KX_SETTINGSFOLDER/backup/prefs/20231231_235959.kxprefs" <<JSON
{ "DeviceList": [] }
JSON
cat > "$KX_SETTINGSFOLDER/backup/prefs/20240101_090000.kxprefs" <<JSON
{ "DeviceList": [ { "Name": "GRBL", "Type": "Serial", "DisplayName": "Shop <b>laser</b>" },
                  { "Name": "Ruida", "Type": "Serial", "DisplayName": "Big one" } ] }
JSON
echo '{}' > "$KX_SETTINGSFOLDER/backup/prefs/notes.kxprefs"
cat > "$HOME/www/Kestrelux/cv_private/Release.json" <<JSON
{ "linux-x86_64": { "ver": "99.0.00", "file": "https://dl.kestrelux.example/k.run", "date": 1 } }
JSON

# The update service: a static server on a free loopback port.
python3 - "$HOME/www" "$HOME/port" 2> "$HOME/www.log" <<'PY' &
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
httpd = http.server.HTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(httpd.server_port))
httpd.serve_forever()
PY
peer=$!
for _ in $(seq "$(kx_polls 50)"); do [ -s "$HOME/port" ] && break; sleep 0.1; done
[ -s "$HOME/port" ] || fail "the update service did not start"
export KX_UPDATE_SERVICE="http://127.0.0.1:$(cat "$HOME/port")"

kx_start untitled "$bin" --forcenew
kx_place 1200 850

# open <keys> <window title> <picture name> [wait] [keys in the dialog]
# where wait "update" waits for the update service's answer.
open() {
  kx_focus "$w"
  xdotool key "$1"
  d=$(kx_find_window "$2" 100) || fail "\"$2\" did not open"
  xdotool windowmove --sync "$d" 20 20
  kx_settled "$d"
  if [ "${4:-}" = update ]; then
    for _ in $(seq "$(kx_polls 100)"); do
      grep -q 'GET /Kestrelux/cv_private/Release.json' "$HOME/www.log" 2>/dev/null && break
      sleep 0.05
    done
    grep -q 'GET /Kestrelux/cv_private/Release.json' "$HOME/www.log" || fail "the program did not ask the update service"
    # The answer, a few bytes, is shown as it arrives; no event the check
    # can see tells when that paint is done: a short pause.
    kx_pause 0.5
    kx_settled "$d"
  fi
  if [ -n "${5:-}" ]; then
    local before
    before=$(kx_picture "$d")
    kx_focus "$d"
    xdotool key $5
    kx_wait_change "$before" "'$5' changed nothing in \"$2\"" "$d"
  fi
  import -window root "$out/xapp-$3.png"
  kx_focus "$d"
  xdotool key Escape
  kx_wait_gone "$2"
}
open ctrl+alt+shift+1 "Hotkey Editor" hotkeys
# The program backs its own preferences up at start-up: that newest backup
# is chosen first; Up shows the one with the two devices.
open ctrl+alt+shift+2 "Load Preferences Backup" backups - Up
open ctrl+alt+shift+3 "Help and Notes" help
open ctrl+alt+shift+4 "Project Notes" notes
open ctrl+alt+shift+5 "Check for Updates" update update

# Support data goes to the clipboard; Python's own base64 and zlib read it
# back (qCompress puts a 4-byte length before the zlib stream). Its key
# holds neither Ctrl nor Shift: with both held the command opens the viewer.
open alt+F9 "Support Data" supportdata
# The program answers the clipboard request from its event loop, which a
# busy machine may reach late: ask until the text is there.
for _ in $(seq "$(kx_polls 100)"); do
  xclip -o -selection clipboard -t UTF8_STRING > "$HOME/sd.txt" 2>/dev/null && [ -s "$HOME/sd.txt" ] && break
  sleep 0.1
done
[ -s "$HOME/sd.txt" ] || fail "no support data on the clipboard"
keys=$(cd "$HOME" && python3 -c "import base64,zlib,json;d=base64.b64decode(open('sd.txt').read());print(sorted(json.loads(zlib.decompress(d[4:]))))") \
  || fail "the support data does not decode"
[ "$keys" = "['build', 'prefs', 'system']" ] || fail "support data keys: $keys"

kx_stop
for n in hotkeys backups help notes update supportdata; do
  [ -s "$out/xapp-$n.png" ] || fail "no screenshot of $n"
done
echo "xappservices: done"
