# Sourced by the camera checks of the real program, after testtime.sh and
# after they define fail(): prepares a home of its own for the program,
# starts the program and ends it as a user would.
# Sets pid (the program), w (its main window) and log (its debug log).
. "$(dirname "${BASH_SOURCE[0]}")/../support/xstart.sh"

# xcam_home: a fresh home, runtime and data folder, removed at exit with
# the program if it still runs; no session or system bus; no device prompt;
# the program's settings folder $KX_SETTINGSFOLDER made empty, for the
# caller's prefs.ini.
xcam_home() {
  HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
  export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
  export KX_NO_DEVICE_PROMPT=1
  unset XDG_CONFIG_HOME QT_QPA_PLATFORM
  chmod 700 "$XDG_RUNTIME_DIR"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-system-bus"
  pid=
  trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
  export KX_SETTINGSFOLDER="$HOME/settings"
  mkdir -p "$KX_SETTINGSFOLDER"
}

# xcam_start: runs "$bin -d" in $HOME and waits until its window is shown
# and its first show is complete (the log's "Show window complete": the
# device's camera is chosen by then) and it has taken the focus.
xcam_start() {
  cd "$HOME"
  "$bin" -d &
  pid=$!
  w=$(kx_find_window untitled) || fail "no window appeared"
  [ -n "$w" ] || fail "no window appeared"
  log="$HOME/Documents/KestreluxLog.txt"
  for _ in $(seq 1 "$(kx_polls 400)"); do
    grep -q 'Show window complete' "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'Show window complete' "$log" || fail "the window's first show did not complete"
  kx_focus "$w" "the window did not take the focus"
}

# xcam_wait_log PATTERN: waits until the log has a line matching PATTERN;
# fails (returns 1) when none came.
xcam_wait_log() {
  for _ in $(seq 1 "$(kx_polls 200)"); do
    grep -q "$1" "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  grep -q "$1" "$log"
}

# xcam_quit: Ctrl+Q to the window; the program must end, and with 0.
xcam_quit() {
  kx_focus "$w" "the window did not take the focus for Ctrl+Q"
  xdotool key ctrl+q
  for _ in $(seq 1 "$(kx_polls 200)"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after Ctrl+Q"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "the program ended with $rc"
}
