#!/usr/bin/env bash
# Measures how long the program takes from exec to its main window being
# painted (firstpaint.py beside this script: mapped, and the program's
# event loop past the Expose event of the map), on a virtual X server
# without a window manager. The splash's
# minimum time is set to zero, so the figure is the program's own work.
# Prints every start and the median of the starts after the first (which
# warms the file cache). The settings folder holds one device, so that no
# first-start dialog opens; a start whose window does not close within a
# bound after Ctrl+Q is ended and the measurement fails. With a third
# argument, the bare window (bench_barewindow: a main window with a menu, a
# tool bar and a status bar) is started after each start of the program, on
# the same server, and its median is printed beside the program's.
# With --before <binary> (the program built before a change), each round
# starts that binary too, with a bare window of its own after it, so that
# before and after are measured in the same run. Each round's gap (the
# program's time less the bare window's started right after it) is printed,
# and the median of the gaps: the figure least moved by a busy machine.
# With --first-start, every start of the program is its first in a new
# data folder: it writes its desktop entry and MIME package there and has the
# desktop's caches rebuilt (update-mime-database, update-desktop-database),
# as on a user's first start; the next start waits until both caches are
# written and both tools have ended (update-mime-database goes on writing
# and syncing its other files after the ones looked for), so that the tools
# of one start do not run in the next one's time.
# Usage: startup_time.sh [--first-start] [--before <binary>] <kestrelux binary> [starts, default 6] [bare window binary]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
shift
first_start=
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --first-start) first_start=1; shift ;;
    --before) before="$2"; shift 2 ;;
    *) break ;;
  esac
done
bin="$1"
here="$(cd "$(dirname "$0")" && pwd)"
starts="${2:-6}"
bare="${3:-}"

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); KX_SETTINGSFOLDER=$(mktemp -d)
data_folders="$XDG_DATA_HOME"
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SETTINGSFOLDER KX_SPLASH_MINIMUM_MS=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$data_folders" "$KX_SETTINGSFOLDER"' EXIT
# One device that needs no port: no device prompt, no quick help, no
# connection attempt in the measured time.
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 300, "Height": 200}]}
JSON

# One start of the binary: prints its time and adds it to the named list
# (starts after the first only).
time_start() {
  local what="$1" exe="$2" i="$3" list="$4"
  local start w ms ready
  # The watcher listens before the program starts, so that it sees the map.
  coproc PAINT { exec "$here/firstpaint.py" untitled 30; }
  read -r ready <&"${PAINT[0]}" || true
  [ "$ready" = ready ] || { echo "$what start $i: the paint watcher did not start" >&2; exit 1; }
  if [ -n "$first_start" ] && [ "$exe" != "$bare" ]; then
    XDG_DATA_HOME=$(mktemp -d -p "$data_folders")
  fi
  start=$(date +%s%N)
  "$exe" &
  pid=$!
  wait "$PAINT_PID" || { echo "$what start $i: no painted window after 30 s" >&2; exit 1; }
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  w=$(xdotool search --onlyvisible --name untitled 2>/dev/null | head -1 || true)
  [ -n "$w" ] || { echo "$what start $i: its window is gone" >&2; exit 1; }
  echo "$what start $i: ${ms} ms"
  if [ "$i" -gt 1 ]; then
    eval "$list+=(\"\$ms\")"
  fi
  xdotool windowfocus --sync "$w" key ctrl+q
  # Bounded: a dialog the keys did not reach must not hold the run for ever.
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    echo "$what start $i: it did not end within 30 s of Ctrl+Q" >&2
    exit 1
  fi
  wait "$pid" || true
  pid=
  if [ -n "$first_start" ] && [ "$exe" != "$bare" ]; then
    # The tools are started detached, so they are found by the folder they
    # were given.
    for _ in $(seq 1 3000); do
      [ -e "$XDG_DATA_HOME/mime/globs2" ] && [ -e "$XDG_DATA_HOME/applications/mimeinfo.cache" ] &&
        ! pgrep -f -- "$XDG_DATA_HOME/" >/dev/null && return 0
      sleep 0.01
    done
    echo "$what start $i: the desktop's caches were not written, or their tools did not end, within 30 s" >&2
    exit 1
  fi
}

median_of() {
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'
}

times=()
bare_times=()
gaps=()
before_times=()
before_bare_times=()
before_gaps=()
for i in $(seq 1 "$starts"); do
  time_start program "$bin" "$i" times
  if [ -n "$bare" ]; then
    time_start "bare window" "$bare" "$i" bare_times
    [ "$i" -gt 1 ] && gaps+=($(( ${times[-1]} - ${bare_times[-1]} )))
  fi
  if [ -n "$before" ]; then
    time_start "before" "$before" "$i" before_times
    if [ -n "$bare" ]; then
      time_start "bare window" "$bare" "$i" before_bare_times
      [ "$i" -gt 1 ] && before_gaps+=($(( ${before_times[-1]} - ${before_bare_times[-1]} )))
    fi
  fi
done
if [ "${#times[@]}" -gt 0 ]; then
  echo "median of starts 2..$starts: $(median_of "${times[@]}") ms"
  if [ "${#bare_times[@]}" -gt 0 ]; then
    echo "bare window, median of starts 2..$starts: $(median_of "${bare_times[@]}") ms"
    echo "gaps to the bare window: ${gaps[*]}"
    echo "median gap to the bare window: $(median_of "${gaps[@]}") ms"
  fi
  if [ "${#before_times[@]}" -gt 0 ]; then
    echo "before, median of starts 2..$starts: $(median_of "${before_times[@]}") ms"
    if [ "${#before_gaps[@]}" -gt 0 ]; then
      echo "before: gaps to the bare window: ${before_gaps[*]}"
      echo "before: median gap to the bare window: $(median_of "${before_gaps[@]}") ms"
    fi
  fi
fi
