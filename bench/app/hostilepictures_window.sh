#!/usr/bin/env bash
# The hostile pictures of the decoder's tests (tests/bitmap/data/pictures,
# written by make_pictures.py there) imported into the real window, on a
# virtual X server without a window manager, through the program's command
# port (IMPORT:, the road of File > Import without its dialog). For each
# file, from the datagram sent until the wait ends (the "Image not loaded"
# box mapped, or the port's answer for a picture that comes in):
#   ms   the time, median of the runs
#   MB   the most resident memory the import added (the program's
#        high-water mark, reset through /proc before each import), the
#        largest of the runs
# Before the checks of a picture's structure (the same files, the library
# road, bench/hostilefiles): 3 to 10 s and 1 to 1.9 GB each, and the
# 98-byte BMP never ended.
# The acceptance: within a second and 256 MB each.
# Usage: hostilepictures_window.sh <kestrelux binary> [runs, default 3]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../tests/support/testtime.sh"
. "$here/../../tests/support/xstart.sh"

if [ "${1:-}" != "--inside" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
runs="${3:-3}"
source="$here/../../tests/bitmap/data/pictures"
for tool in xdotool python3; do
  command -v "$tool" >/dev/null || { echo "hostilepictures_window: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SPLASH_MINIMUM_MS=0 KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
mkdir -p "$HOME/.config/Kestrelux"
printf '{ "AutoCheckForUpdates": false }\n' > "$HOME/.config/Kestrelux/prefs.ini"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

kx_own_command_port
port=$KX_COMMAND_PORT
"$bin" > "$HOME/program.log" 2>&1 &
pid=$!
w=$(kx_find_window untitled) || { echo "no window" >&2; exit 1; }
kx_wait_port_owner "$port" "$pid" || { echo "the started program does not hold port $port" >&2; exit 1; }
answer="$HOME/answer"
# The pictures under their own names, the icon under a PNG's (the import
# takes no ".ico"; its PNG reached libpng through Qt's icon reader).
pictures="$HOME/pictures"
mkdir -p "$pictures"
cp "$source"/*.bmp "$source"/*.png "$source"/*.jpg "$source"/*.gif "$pictures"/
cp "$source/icon_huge_text.ico" "$pictures/icon_huge_text.png"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
status_kb() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$pid/status"; }
# Sends one datagram and, in the background, writes the program's answer
# to $answer when it comes (the port answers once the import has ended).
send() {
  rm -f "$answer"
  python3 -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", int(sys.argv[2]) + 1))
s.settimeout(float(sys.argv[4]))
s.sendto(sys.argv[1].encode(), ("127.0.0.1", int(sys.argv[2])))
try:
    reply = s.recv(65536)
except socket.timeout:
    reply = b"no answer"
open(sys.argv[3] + ".part", "wb").write(reply)' "$1" "$port" "$answer" "$(kx_bound 120)" &
  sender=$!
}
median_of() {
  printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'
}

printf '%-34s %8s %8s  %s\n' file ms MB outcome
for name in bmp_full_mask.bmp png_huge_text.png png_16384.png arithmetic_progressive_16384.jpg cmyk_16384.jpg \
            arithmetic_500_scans.jpg arithmetic_500_scans_2048.jpg arithmetic_cut.jpg bmp_rle_16384.bmp \
            icon_huge_text.png cut24.bmp cut.gif; do
  times=(); worst=0; outcome=""
  for _ in $(seq 1 "$runs"); do
    echo 5 > "/proc/$pid/clear_refs"
    before=$(status_kb VmRSS)
    t0=$(now_ms)
    send "IMPORT:$pictures/$name"
    t1=""
    for _ in $(seq 1 "$(kx_polls 6000)"); do
      box=$(xdotool search --onlyvisible --name '^(Image not loaded|Open failed)$' 2>/dev/null | head -1 || true)
      if [ -n "$box" ]; then
        t1=$(now_ms); outcome="refused"
        kx_take_focus "$box" && xdotool key Return || true
        for _ in $(seq 1 200); do
          xdotool search --onlyvisible --name '^(Image not loaded|Open failed)$' >/dev/null 2>&1 || break
          sleep 0.01
        done
        break
      fi
      if ! kill -0 "$sender" 2>/dev/null; then
        t1=$(now_ms); outcome="read ($(cat "$answer.part" 2>/dev/null))"; break
      fi
      sleep 0.01
    done
    [ -n "$t1" ] || { echo "$name: no answer within the bound" >&2; exit 1; }
    wait "$sender" 2>/dev/null || true
    peak=$(status_kb VmHWM)
    times+=($((t1 - t0)))
    mb=$(( (peak - before) / 1024 ))
    [ "$mb" -gt "$worst" ] && worst=$mb
  done
  printf '%-34s %8s %8s  %s\n' "$name" "$(median_of "${times[@]}")" "$worst" "$outcome"
done
