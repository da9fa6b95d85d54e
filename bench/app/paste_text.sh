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

bench=paste_text
clip=
# shellcheck source=windowbench.sh
. "$here/windowbench.sh"
cleanups='[ -n "$clip" ] && kill "$clip" 2>/dev/null'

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

shown=(); saved=(); sizes=()
for i in $(seq 1 "$runs"); do
  project="$work/paste$i.kstx2"
  open_window "paste$i" "$i"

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
  wait_gone
done
echo "median of $runs runs: shown $(median_of "${shown[@]}") ms, saved $(median_of "${saved[@]}") ms," \
     "together $(( $(median_of "${shown[@]}") + $(median_of "${saved[@]}") )) ms; file $(median_of "${sizes[@]}") bytes"
