#!/usr/bin/env bash
# Runs the real program on a virtual X server (no window manager) with FIFOs
# in its settings folder in place of the files it reads at start-up
# (palette.json, hotkeys.json, startup.json, restore.kx, PortExclude.txt,
# prefs.ini): opening one for reading would wait for a writer for ever, so
# the window would never appear. The window must appear, every FIFO must
# still be a FIFO with no reader waiting on it, and the log must say that
# the palette was ignored. A screenshot is left as xsettingsfifo.png in the
# current folder. Usage: xsettingsfifo.sh <kestrelux binary>
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shot="${KX_XSETTINGSFIFO_SHOT:-$PWD/xsettingsfifo.png}"

fail() { echo "xsettingsfifo: $*" >&2; exit 1; }
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"

# Keep off the command port of a user's own copy.
export KX_COMMAND_PORT=0
HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
export KX_SETTINGSFOLDER="$HOME/settings"
mkdir -p "$KX_SETTINGSFOLDER"
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

names="palette.json hotkeys.json startup.json restore.kx PortExclude.txt prefs.ini"
for n in $names; do mkfifo "$KX_SETTINGSFOLDER/$n"; done

"$bin" -d &
pid=$!
w=$(kx_find_window untitled 200) || true
if [ -z "$w" ]; then
  # Whoever waits on a FIFO: opening it for writing without blocking finds
  # the reader (and lets it go on).
  waiting=
  for n in $names; do
    if (python3 -c 'import os,sys; os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))' \
        "$KX_SETTINGSFOLDER/$n") 2>/dev/null; then waiting="$waiting $n"; fi
  done
  fail "no window appeared; readers waited on:${waiting:- none}"
fi
# The picture once the splash is gone and the window has painted.
log="$HOME/Documents/KestreluxLog.txt"
for _ in $(seq 1 "$(kx_polls 200)"); do
  grep -q 'Show window complete' "$log" 2>/dev/null && break
  sleep 0.1
done
kx_shot "$shot"

for n in $names; do
  [ -p "$KX_SETTINGSFOLDER/$n" ] || fail "$n is no longer a FIFO"
  if python3 -c 'import os,sys; os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))' \
      "$KX_SETTINGSFOLDER/$n" 2>/dev/null; then
    fail "a reader waits on $n"
  fi
done
grep -q 'Layer palette .*palette.json ignored: it is not a regular file' "$log" \
  || fail "the log does not say that the palette was ignored"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "xsettingsfifo: ok"
