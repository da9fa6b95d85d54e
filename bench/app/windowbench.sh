# Shared by the benchmarks of the real window that open a project (sourced,
# not run): a settings folder of their own with one device that needs no
# port (no device prompt, no quick help), an empty project to open, the
# clock, medians, the screen watcher and the program's window.
# Before sourcing: `here` (this folder) and `bench` (the script's name, for
# its messages); KX_COMMAND_PORT may be set (0, the default, closes it).
HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d); KX_SETTINGSFOLDER=$(mktemp -d)
work=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME KX_SETTINGSFOLDER KX_SPLASH_MINIMUM_MS=0
export KX_COMMAND_PORT="${KX_COMMAND_PORT:-0}"
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
cleanups=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; eval "$cleanups";
      rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$KX_SETTINGSFOLDER" "$work"' EXIT
cat > "$KX_SETTINGSFOLDER/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 600, "Height": 400}]}
JSON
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

# Starts the watcher of a rectangle of the screen (screensettle.py and its
# arguments) and waits until it has read the rectangle as it is.
start_watch() {
  coproc WATCH { exec "$here/screensettle.py" "$@"; }
  local ready
  read -r ready <&"${WATCH[0]}" || true
  [ "$ready" = ready ] || { echo "$bench: the screen watcher did not start" >&2; exit 1; }
}

# Starts the program on a copy of the empty project named $1 (run $2);
# sets `pid` and `w` (its main window, at 0,0 in 1900 x 1040 and drawn).
open_window() {
  local project="$work/$1.kstx2"
  cp "$empty" "$project"
  "$bin" "$project" &
  pid=$!
  w=
  for _ in $(seq 1 6000); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.01
  done
  [ -n "$w" ] || { echo "run $2: no window after 60 s" >&2; exit 1; }
  xdotool windowmove --sync "$w" 0 0 windowsize --sync "$w" 1900 1040
  start_watch 600 300 500 400 500 60 --now
  read -r _ <&"${WATCH[0]}"
  wait "$WATCH_PID" 2>/dev/null || true
}

# Waits up to 60 s for the program to end, then ends it.
wait_gone() {
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
