#!/usr/bin/env bash
# Trace Image as a user meets it, first in the program's process, beside the
# potrace command on the same picture, on a virtual X server without a
# window manager. The picture is the 2000 x 2000 one-bit line art of
# bench/bitmap's TraceOurs (bench_bitmap --write-line-art), as a one-bit PNG
# for the program and as a PBM for the command.
# Each run starts the program on an empty project, imports the picture
# through the command port ("IMPORT:"; the imported picture arrives
# selected) and waits until the canvas has drawn it; then, timed:
#   dialog  Alt+T (Trace Image) until the dialog's preview shows the traced
#           outlines: the middle of the screen, where the dialog opens over
#           the picture, changed and then stayed the same for 500 ms
#           (screensettle.py beside this script; the figure is its last
#           change)
#   placed  Return (the dialog's OK) until the outlines are drawn on the
#           canvas where the dialog was: the first picture of the middle
#           of the screen that is neither the dialog nor the canvas as it
#           was before Alt+T (the outlines are in the design, selected; the
#           markers of the selection that move by themselves are the
#           canvas's own benchmarks'). "closed" beside it: Return until the
#           dialog is no longer shown, which comes first (the dialog hides
#           itself before the outlines are placed)
#   whole   dialog and placed together: what the user waits for
# and, in the same run, the command `potrace` with the dialog's settings
# (turd size 2, curve optimisation 0.2) tracing the PBM to GeoJSON, from
# exec to its end. The program is started anew for every run, so each
# figure is a first trace in a process. Medians of the runs.
# Beside the wall times, the processor time of the program's window thread
# (its schedstat) over the same spans, Return's up to 1 s after the end of
# "placed" (the canvas's frames after it included): a figure a loaded
# machine scatters far less.
# The keys are pressed, and the screen and the dialog watched after
# Return, by xkeys.py beside this script, one process started before each
# timed span: a span starts when its key is sent to the X server. With
# --xdotool, as this script did before, each key is a new `xdotool key`
# process, timed from its start, and "placed" ends when a new `xdotool
# search`, started every 10 ms, no longer finds the dialog: those figures
# include the tools' own start-up (tens of milliseconds each on a quiet
# machine, hundreds on a busy one) and end at the dialog's closing, not at
# the outlines drawn.
# Usage: trace_window.sh <kestrelux binary> <bench_bitmap binary> [runs, default 5] [--xdotool]
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
benchbitmap="$3"
runs="${4:-5}"
keys=xkeys
[ "${5:-}" = --xdotool ] && keys=xdotool
here="$(cd "$(dirname "$0")" && pwd)"
for tool in xdotool potrace python3; do
  command -v "$tool" >/dev/null || { echo "trace_window: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

# A port of this run's own for the command port; its answers come to the
# port above it.
port=$(python3 -c 'import socket
for _ in range(100):
    a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); a.bind(("127.0.0.1", 0)); p = a.getsockname()[1]
    b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        b.bind(("127.0.0.1", p + 1))
    except OSError:
        continue
    print(p); break')
export KX_COMMAND_PORT="$port"
bench=trace_window
# shellcheck source=windowbench.sh
. "$here/windowbench.sh"

picture="$work/art2000.png"
pbm="$work/art2000.pbm"
"$benchbitmap" --write-line-art 2000 "$picture"
"$benchbitmap" --write-line-art 2000 "$pbm"

# Sends one command to the command port and prints its answer.
command_port() {
  python3 - "$port" "$1" <<'PY'
import socket, sys
port = int(sys.argv[1])
answer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
answer.bind(("127.0.0.1", port + 1))
answer.settimeout(120)
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
out.sendto(sys.argv[2].encode(), ("127.0.0.1", port))
print(answer.recv(4096).decode(errors="replace"))
PY
}

# Starts xkeys.py for the keys $@ (and its options) and waits until it is
# connected; press_keys then presses them and prints the moment they were
# sent. Its later answers are read from $keysout.
start_keys() {
  local fifo="$work/keys.$RANDOM" ready
  mkfifo "$fifo.in" "$fifo.out"
  "$here/xkeys.py" "$@" <"$fifo.in" >"$fifo.out" &
  exec {keysin}>"$fifo.in" {keysout}<"$fifo.out"
  rm -f "$fifo.in" "$fifo.out"
  read -r ready <&"$keysout" || true
  [ "$ready" = ready ] || { echo "$bench: xkeys.py did not start" >&2; exit 1; }
}
press_keys() {
  local t
  echo go >&"$keysin"
  read -r t <&"$keysout" || { echo "$bench: xkeys.py sent nothing" >&2; exit 1; }
  echo "$t"
}

# The rectangle watched: the middle of the screen, inside the picture on
# the canvas and inside the dialog's preview.
rect=(860 440 200 200)
dialog=(); placed=(); closed=(); whole=(); command=(); dialogcpu=(); placedcpu=()
# The processor time of the program's window thread so far, in ns.
thread_cpu() { awk '{print $1}' "/proc/$pid/task/$pid/schedstat"; }
for i in $(seq 1 "$runs"); do
  open_window "trace$i" "$i"
  answer=$(command_port "IMPORT:$picture")
  [ "$answer" = "OK" ] || echo "run $i: the import answered \"$answer\"" >&2
  start_watch "${rect[@]}" 500 60 --now
  read -r _ <&"${WATCH[0]}"
  wait "$WATCH_PID" 2>/dev/null || true

  start_watch "${rect[@]}" 500 120
  xdotool windowfocus --sync "$w"
  [ "$keys" = xdotool ] || start_keys alt+t --keep "$work/canvas.md5" "${rect[@]}"
  k0=$(thread_cpu)
  if [ "$keys" = xdotool ]; then
    t0=$(now_ms)
    xdotool key alt+t
    echo go >&"${WATCH[1]}"
  else
    echo go >&"${WATCH[1]}"
    t0=$(press_keys)
  fi
  read -r t_dialog <&"${WATCH[0]}" || { echo "run $i: the trace was not shown" >&2; exit 1; }
  wait "$WATCH_PID" 2>/dev/null || true
  [ "$keys" = xdotool ] || exec {keysin}>&- {keysout}<&-
  k1=$(thread_cpu)
  d=$(xdotool search --onlyvisible --name "Trace" 2>/dev/null | grep -v "^$w$" | head -1 || true)
  [ -n "$d" ] || { echo "run $i: no Trace Image dialog" >&2; exit 1; }

  xdotool windowfocus --sync "$d"
  [ "$keys" = xdotool ] || start_keys Return --until-unmapped "$d" --until-new "$work/canvas.md5" "${rect[@]}"
  k2=$(thread_cpu)
  t_placed=
  if [ "$keys" = xdotool ]; then
    t1=$(now_ms)
    xdotool key Return
    for _ in $(seq 1 12000); do
      if ! xdotool search --onlyvisible --name "Trace" 2>/dev/null | grep -qv "^$w$"; then
        t_placed=$(now_ms)
        break
      fi
      sleep 0.01
    done
  else
    t1=$(press_keys)
    read -r t_closed <&"$keysout" || true
    read -r t_placed <&"$keysout" || true
    [ -z "${t_closed:-}" ] || closed+=($((t_closed - t1)))
    exec {keysin}>&- {keysout}<&-
  fi
  [ -n "$t_placed" ] || { echo "run $i: the dialog did not close, or the outlines were not drawn, within 120 s" >&2; exit 1; }
  dialog+=($((t_dialog - t0))); placed+=($((t_placed - t1))); whole+=($((t_dialog - t0 + t_placed - t1)))
  sleep 1
  k3=$(thread_cpu)
  dialogcpu+=($(( (k1 - k0) / 1000000 ))); placedcpu+=($(( (k3 - k2) / 1000000 )))

  c0=$(date +%s%N)
  potrace -b geojson -t 2 -O 0.2 -o "$work/art.json" "$pbm"
  command+=($(( ($(date +%s%N) - c0) / 1000000 )))
  # One ring (an outline) a line in the command's GeoJSON.
  outlines=$(grep -c '^ *\[\[' "$work/art.json" || true)
  echo "run $i: dialog ${dialog[-1]} ms, placed ${placed[-1]} ms${closed:+ (closed ${closed[-1]} ms)}, whole ${whole[-1]} ms;" \
       "potrace ${command[-1]} ms ($outlines outlines);" \
       "window thread's processor time: dialog ${dialogcpu[-1]} ms, Return to 1 s after ${placedcpu[-1]} ms"

  # Closed without the question about the changed project.
  command_port FORCECLOSE >/dev/null
  wait_gone
done
echo "median of $runs runs (keys by $keys): dialog $(median_of "${dialog[@]}") ms, placed $(median_of "${placed[@]}") ms${closed:+ (closed $(median_of "${closed[@]}") ms)}," \
     "whole $(median_of "${whole[@]}") ms; potrace command $(median_of "${command[@]}") ms;" \
     "window thread's processor time: dialog $(median_of "${dialogcpu[@]}") ms," \
     "Return to 1 s after $(median_of "${placedcpu[@]}") ms"
