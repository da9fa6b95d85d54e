#!/usr/bin/env bash
# Draw order and Delete of a large selection in the real window, by keys on
# a virtual X server without a window manager. The design: 40,000 small
# rectangles (or the number given) between two locked ones, one at the back
# and one at the front, saved as a project and opened the way a user opens
# it. Ctrl+A selects everything; the draw-order commands leave the locked
# two where they are, so each command below moves every one of the selected
# shapes. Measured from the key press, two figures each: "answered", the
# window answering again (the File menu, asked for right after the key, is
# mapped), and "idle", the last moment the program used the processor before
# it stayed idle for 300 ms (all its threads, read from /proc: the repaint
# and the canvas's drawing threads that put the result on the screen):
#   idle          Alt+F alone (what every figure below includes)
#   select all    Ctrl+A
#   to back       Ctrl+PgDown, then its undo (Ctrl+Z) and redo (Ctrl+Y)
#   forward       PgUp (one step), undo, redo
#   to front      Ctrl+PgUp, undo, redo
#   delete        Del, undo, redo
# A third figure, "processor", is the processor time the program (all its
# threads) used from the key to idle: on a loaded machine the wall times
# stretch with the wait for a core, this does not.
# Each figure is the median of the runs; "net" is less the idle key's figure.
# Usage: draworder_window.sh <kestrelux binary> [shapes, default 40000] [runs, default 3]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../../tests/support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
count="${3:-40000}"
runs="${4:-3}"
for tool in xdotool python3; do
  command -v "$tool" >/dev/null || { echo "draworder_window: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

fail() { echo "draworder_window: $*" >&2; exit 1; }
. "$(dirname "$0")/../../tests/support/testtime.sh"
. "$(dirname "$0")/../../tests/support/xstart.sh"
# Folders of its own (removed at the end, with the program ended), no
# command port.
kx_x_home
export KX_COMMAND_PORT=0
work="$HOME/work"
mkdir -p "$work"
# One device that needs no port: no device prompt, no quick help; no box
# about the locked shapes that Delete leaves.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false, "ShowLockedShapesWarning": false,
 "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 600, "Height": 400}]}
JSON

project="$work/many.kstx2"
python3 - "$project" "$count" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
out = ['<?xml version="1.0" encoding="UTF-8"?>',
       '<KestreluxProject AppVersion="1.0.00" DeviceName="" FormatVersion="1" MaterialHeight="0" MirrorX="False" MirrorY="False">',
       '    <VariableText/>']
def rect(x, y, locked=False):
    lock = ' Locked="1"' if locked else ''
    out.append('    <Shape Type="Rect" W="1.5" H="1.5" Cr="0"%s>' % lock)
    out.append('        <XForm>1 0 0 1 %.3f %.3f</XForm>' % (x, y))
    out.append('    </Shape>')
rect(590, 10, True)
columns = 240
for i in range(count):
    rect(2 + (i % columns) * 2.4, 2 + (i // columns) * 2.4)
rect(590, 390, True)
out.append('    <Notes ShowOnLoad="0" Notes=""/>')
out.append('</KestreluxProject>')
open(path, "w").write("\n".join(out) + "\n")
PY
echo "project: $(du -k "$project" | cut -f1) kB, $count rectangles between two locked ones"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
tick_hz=$(getconf CLK_TCK)

# The processor time (clock ticks) the program $1 has used, all its threads.
cpu_ticks() {
  local stat
  read -r stat < "/proc/$1/stat" || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $(( ${12} + ${13} ))
}

# After the menu has closed: waits until program $1 has used no processor
# time for 300 ms and prints when it last did, in ms since $2 (ms).
idle_since() {
  local p="$1" t0="$2" last was now
  was=$(cpu_ticks "$p")
  last=$(now_ms)
  for _ in $(seq 1 60000); do
    sleep 0.005
    now=$(cpu_ticks "$p")
    if [ "$now" != "$was" ]; then
      was=$now
      last=$(now_ms)
    elif [ $(( $(now_ms) - last )) -ge 300 ]; then
      echo $(( last - t0 ))
      return 0
    fi
  done
  echo "draworder_window: the program did not go idle within 5 minutes" >&2
  return 1
}

# Presses the keys (none for the idle figure) and Alt+F in window $1 and
# prints how long it took until the File menu was mapped and, once the menu
# is closed, until the program went idle.
answered_after() {
  local w="$1" t0 t1 c0 idle
  shift
  c0=$(cpu_ticks "$pid")
  t0=$(now_ms)
  xdotool key --clearmodifiers "$@" alt+f
  for _ in $(seq 1 60000); do
    if xdotool search --onlyvisible --class kestrelux 2>/dev/null | grep -qv "^$w$"; then
      t1=$(now_ms)
      break
    fi
    sleep 0.005
  done
  [ -n "${t1:-}" ] || { echo "draworder_window: the window did not answer within 5 minutes" >&2; return 1; }
  xdotool key Escape
  for _ in $(seq 1 3000); do
    xdotool search --onlyvisible --class kestrelux 2>/dev/null | grep -qv "^$w$" || break
    sleep 0.01
  done
  idle=$(idle_since "$pid" "$t0")
  echo "$(( t1 - t0 )) $idle $(( ($(cpu_ticks "$pid") - c0) * 1000 / tick_hz ))"
}

median_of() {
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'
}

names=(idle "select all" "to back" "to back undo" "to back redo" forward "forward undo" "forward redo"
       "to front" "to front undo" "to front redo" delete "delete undo" "delete redo")
keys=("" ctrl+a ctrl+Next ctrl+z ctrl+y Prior ctrl+z ctrl+y ctrl+Prior ctrl+z ctrl+y Delete ctrl+z ctrl+y)
declare -A figures idles cpus
for i in $(seq 1 "$runs"); do
  xdotool search --onlyvisible --class kestrelux >/dev/null 2>&1 && { echo "a window of an earlier run is still up" >&2; exit 1; }
  "$bin" "$project" &
  pid=$!
  w=
  for _ in $(seq 1 6000); do
    w=$(xdotool search --onlyvisible --name 'many' 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.01
  done
  [ -n "$w" ] || { echo "run $i: no window after 60 s" >&2; exit 1; }
  kx_focus "$w"
  # Loaded and drawn: the window answers twice in a row.
  answered_after "$w" >/dev/null
  answered_after "$w" >/dev/null
  line="run $i (answered/idle/processor):"
  for k in "${!names[@]}"; do
    if [ -n "${keys[$k]}" ]; then
      read -r ms idle_ms cpu_ms < <(answered_after "$w" "${keys[$k]}")
    else
      read -r ms idle_ms cpu_ms < <(answered_after "$w")
    fi
    figures["${names[$k]}"]+=" $ms"
    idles["${names[$k]}"]+=" $idle_ms"
    cpus["${names[$k]}"]+=" $cpu_ms"
    line+=" ${names[$k]} $ms/$idle_ms/$cpu_ms;"
  done
  echo "$line"
  case "$(xdotool getwindowname "$w")" in
    *'*'*) ;;
    *) echo "run $i: the title does not say the design changed" >&2; exit 1 ;;
  esac
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
# shellcheck disable=SC2086
idle=$(median_of ${figures[idle]})
# shellcheck disable=SC2086
idle_idle=$(median_of ${idles[idle]})
# shellcheck disable=SC2086
idle_cpu=$(median_of ${cpus[idle]})
summary="median of $runs runs, $count shapes, answered/idle/processor ms (net of the idle key's $idle/$idle_idle/$idle_cpu ms):"
for name in "${names[@]}"; do
  [ "$name" = idle ] && continue
  # shellcheck disable=SC2086
  m=$(median_of ${figures[$name]})
  # shellcheck disable=SC2086
  n=$(median_of ${idles[$name]})
  # shellcheck disable=SC2086
  c=$(median_of ${cpus[$name]})
  summary+=" $name $m/$n/$c ($(( m - idle ))/$(( n - idle_idle ))/$(( c - idle_cpu )));"
done
echo "$summary"
