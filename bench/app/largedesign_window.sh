#!/usr/bin/env bash
# The large design in the real window: 2,000 closed paths of 500 vertices
# over 600 x 400 mm (the design of the project-file and canvas benchmarks,
# bench/largedesign.h, drawn from the same sequence), saved as a project and
# opened the way a user opens it, on a virtual X server without a window
# manager. Measures, from exec:
#   window    the main window mapped with the project's name in its title
#   settled   the screen unchanged for 300 ms (the design drawn)
# and then, for the window answering input while it draws:
#   menu      Alt+F pressed until the File menu is mapped
#   resize    the window resized until the File menu opens again (the menu
#             is asked for right after the resize)
#   resettled the screen unchanged again after the resize
# Each figure is the median of the runs. The screen is read with xwd, so a
# "settled" figure is at most one read (about 20 ms) late.
# Usage: largedesign_window.sh <kestrelux binary> [runs, default 3]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
runs="${3:-3}"
for tool in xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "largedesign_window: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); KX_SETTINGSFOLDER=$(mktemp -d)
work=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SETTINGSFOLDER KX_SPLASH_MINIMUM_MS=0 KX_COMMAND_PORT=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$KX_SETTINGSFOLDER" "$work"' EXIT
# One device that needs no port: no device prompt, no quick help.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 600, "Height": 400}]}
JSON

project="$work/large.kstx2"
python3 - "$project" <<'PY'
import sys
# The sequence of bench/largedesign.h: s = s * 1664525 + 1013904223 (mod 2^32),
# value (s >> 8) / 2^24, as single precision.
s = 12345
def nxt():
    global s
    s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
    return (s >> 8) / float(1 << 24)
out = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<KestreluxProject AppVersion="1.0.00" DeviceName="" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">',
       '    <VariableText/>']
for p in range(2000):
    verts = []
    for v in range(500):
        x = nxt() * 600.0
        y = nxt() * 400.0
        verts.append("V%.4f %.4fc0x1c1x1" % (x, y))
    out.append('    <Shape Type="Path" PrimID="0">')
    out.append('        <XForm>1 0 0 1 0 0</XForm>')
    out.append('        <VertList>' + "".join(verts) + '</VertList>')
    out.append('        <PrimList>LineClosed</PrimList>')
    out.append('    </Shape>')
out.append('    <Notes ShowOnLoad="0" Notes=""/>')
out.append('</KestreluxProject>')
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
echo "project: $(du -m "$project" | cut -f1) MB, 2,000 paths x 500 vertices"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Waits until two reads of the screen 300 ms apart are the same; prints the
# time of the first of them.
wait_settled() {
  local last="" cur t0 since
  for _ in $(seq 1 3000); do
    t0=$(now_ms)
    cur=$(xwd -root -silent | md5sum | cut -c1-32)
    if [ "$cur" = "$last" ]; then
      [ $(( t0 - since )) -ge 300 ] && { echo "$since"; return 0; }
    else
      last="$cur"; since=$t0
    fi
    sleep 0.02
  done
  echo "largedesign_window: the screen never settled" >&2
  return 1
}

# Presses Alt+F in window $1 and prints when a second visible window of the
# program (the menu) is mapped.
open_menu() {
  local w="$1"
  xdotool windowfocus --sync "$w" key alt+f
  for _ in $(seq 1 6000); do
    if xdotool search --onlyvisible --class kestrelux 2>/dev/null | grep -qv "^$w$"; then
      now_ms; return 0
    fi
    sleep 0.01
  done
  echo "largedesign_window: the File menu did not open within 60 s" >&2
  return 1
}

close_menu() {
  local w="$1"
  xdotool key Escape
  for _ in $(seq 1 3000); do
    xdotool search --onlyvisible --class kestrelux 2>/dev/null | grep -qv "^$w$" || return 0
    sleep 0.01
  done
}

median_of() {
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'
}

win=(); settled=(); menu=(); resize=(); resettled=()
for i in $(seq 1 "$runs"); do
  xdotool search --onlyvisible --class kestrelux >/dev/null 2>&1 && { echo "a window of an earlier run is still up" >&2; exit 1; }
  start=$(now_ms)
  "$bin" "$project" &
  pid=$!
  w=
  for _ in $(seq 1 6000); do
    w=$(xdotool search --onlyvisible --name 'large' 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.01
  done
  [ -n "$w" ] || { echo "run $i: no window after 60 s" >&2; exit 1; }
  t_win=$(now_ms)
  t_menu=$(open_menu "$w")
  close_menu "$w"
  t_settled=$(wait_settled)
  xdotool windowsize "$w" 1400 900
  t_resize0=$(now_ms)
  t_resize=$(open_menu "$w")
  close_menu "$w"
  t_resettled=$(wait_settled)
  win+=($((t_win - start))); settled+=($((t_settled - start)))
  menu+=($((t_menu - t_win))); resize+=($((t_resize - t_resize0))); resettled+=($((t_resettled - t_resize0)))
  echo "run $i: window ${win[-1]} ms, menu after the window ${menu[-1]} ms, settled ${settled[-1]} ms;" \
       "after a resize: menu ${resize[-1]} ms, settled ${resettled[-1]} ms"
  xdotool windowfocus --sync "$w" key ctrl+q
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    # A question about saving would hold the quit: the design is unchanged,
    # so none is expected, but a run must not hang on one.
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
echo "median of $runs runs: window $(median_of "${win[@]}") ms, menu after the window $(median_of "${menu[@]}") ms," \
     "settled $(median_of "${settled[@]}") ms; after a resize: menu $(median_of "${resize[@]}") ms," \
     "settled $(median_of "${resettled[@]}") ms"
