#!/usr/bin/env bash
# A long text pasted into the real window and saved, on a virtual X server
# without a window manager: the program opens an empty project, the
# clipboard holds a plain text of 20,000 characters in lines of 80 (filled
# by xclip, as another program fills it), Ctrl+V pastes it as one text
# shape in the default font and Ctrl+S saves the project. Measures:
#   shown  from Ctrl+V to the text drawn: the middle of the canvas changed
#          and then stayed the same for 500 ms (screensettle.py beside this
#          script reads it about every 5 ms); the figure is its last change
#   saved  from Ctrl+S to the file replaced (QSaveFile renames the finished
#          file over the old one, so a new inode is a whole file)
#   size   of the saved project, and of its text's outline within it
# Each figure is the median of the runs.
# Usage: paste_text.sh <kestrelux binary> [runs, default 5] [characters, default 20000]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
runs="${3:-5}"
chars="${4:-20000}"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xdotool xclip python3; do
  command -v "$tool" >/dev/null || { echo "paste_text: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); KX_SETTINGSFOLDER=$(mktemp -d)
work=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SETTINGSFOLDER KX_SPLASH_MINIMUM_MS=0 KX_COMMAND_PORT=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
clip=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$clip" ] && kill "$clip" 2>/dev/null;
      rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$KX_SETTINGSFOLDER" "$work"' EXIT
# One device that needs no port: no device prompt, no quick help.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 600, "Height": 400}]}
JSON

# The text of bench/text's BM_PasteLongText: a sentence repeated, in lines
# of 80 characters.
python3 - "$work/text.txt" "$chars" <<'PY'
import sys
words = "Kestrelux cuts AVAWAY To quick brown fox jumps over the lazy dog. "
n = int(sys.argv[2])
out = []
column = 0
while len(out) < n:
    if column == 79:
        out.append("\n")
        column = 0
        continue
    out.append(words[len(out) % len(words)])
    column += 1
open(sys.argv[1], "w").write("".join(out))
PY

empty="$work/empty.kstx2"
cat > "$empty" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KestreluxProject AppVersion="1.0.00" DeviceName="" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">
    <VariableText/>
    <Notes ShowOnLoad="0" Notes=""/>
</KestreluxProject>
XML

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median_of() {
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'
}

# Starts the watcher of the canvas's middle (global rectangle "$@") and
# waits until it has read the rectangle as it is.
start_watch() {
  coproc WATCH { exec "$here/screensettle.py" "$@"; }
  local ready
  read -r ready <&"${WATCH[0]}" || true
  [ "$ready" = ready ] || { echo "paste_text: the screen watcher did not start" >&2; exit 1; }
}

shown=(); saved=(); sizes=()
for i in $(seq 1 "$runs"); do
  project="$work/paste$i.kstx2"
  cp "$empty" "$project"
  "$bin" "$project" &
  pid=$!
  w=
  for _ in $(seq 1 6000); do
    w=$(xdotool search --onlyvisible --name "paste$i" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.01
  done
  [ -n "$w" ] || { echo "run $i: no window after 60 s" >&2; exit 1; }
  xdotool windowmove --sync "$w" 0 0 windowsize --sync "$w" 1900 1040
  # The window laid out and drawn at its new size before anything is timed.
  start_watch 600 300 500 400 500 60 --now
  read -r _ <&"${WATCH[0]}"
  wait "$WATCH_PID" 2>/dev/null || true

  # The clipboard, as another program holds it; xclip serves it until the
  # program takes the selection over.
  xclip -selection clipboard -i "$work/text.txt" &
  clip=$!
  start_watch 600 300 500 400 500 120
  xdotool windowfocus --sync "$w"
  t0=$(now_ms)
  xdotool key ctrl+v
  echo go >&"${WATCH[1]}"
  read -r t_shown <&"${WATCH[0]}" || { echo "run $i: the text was not drawn" >&2; exit 1; }
  wait "$WATCH_PID" 2>/dev/null || true
  kill "$clip" 2>/dev/null || true
  wait "$clip" 2>/dev/null || true
  clip=

  inode=$(stat -c %i "$project")
  t1=$(now_ms)
  xdotool key ctrl+s
  t_saved=
  for _ in $(seq 1 60000); do
    if [ "$(stat -c %i "$project" 2>/dev/null || echo "$inode")" != "$inode" ]; then
      t_saved=$(now_ms)
      break
    fi
    sleep 0.002
  done
  [ -n "$t_saved" ] || { echo "run $i: the project was not saved within 120 s" >&2; exit 1; }
  shown+=($((t_shown - t0))); saved+=($((t_saved - t1)))
  bytes=$(stat -c %s "$project")
  outline=$(python3 - "$project" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
texts = [s for s in root.iter("Shape") if s.get("Type") == "Text"]
if len(texts) != 1:
    sys.exit("expected one text in the saved project, found %d" % len(texts))
path = texts[0].find("BackupPath")
size = 0 if path is None else len(ET.tostring(path))
print(size, len(texts[0].get("Str", "")))
PY
)
  sizes+=("$bytes")
  echo "run $i: shown ${shown[-1]} ms, saved ${saved[-1]} ms; file $bytes bytes, of which the outline" \
       "$(echo "$outline" | cut -d' ' -f1) bytes; text of $(echo "$outline" | cut -d' ' -f2) characters"

  xdotool windowfocus --sync "$w" key ctrl+q
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
echo "median of $runs runs: shown $(median_of "${shown[@]}") ms, saved $(median_of "${saved[@]}") ms," \
     "together $(( $(median_of "${shown[@]}") + $(median_of "${saved[@]}") )) ms; file $(median_of "${sizes[@]}") bytes"
