# Sourced by the checks that work on a copy of a project in the real program
# (xnumericbar.sh, xnesting.sh; xfirstplacement.sh for its home and Ctrl+Q),
# after testtime.sh and with fail() defined:
# a home, runtime and settings folder of the check's own, the program started
# on a project and waited for, a save waited for by what the saved file holds,
# and Ctrl+Q that must end the program with code 0.

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export KX_SETTINGSFOLDER="$HOME/settings"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT
work="$HOME/work"
mkdir -p "$work" "$KX_SETTINGSFOLDER"

# kx_start_project <binary> <project>: the program on a copy of the project
# (in $project), loaded, its window ($w) at 0,0 and 1900 x 1040 ($X, $Y).
kx_start_project() {
  project="$work/$(basename "$2")"
  cp "$2" "$project"
  local log="$HOME/Documents/KestreluxLog.txt" name
  rm -f "$log"
  (cd "$work" && exec "$1" -d "$project") &
  pid=$!
  name=$(basename "$2" .kstx2)
  w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name "^$name" | head -1) || fail "no window appeared"
  [ -n "$w" ] || fail "no window appeared"
  for _ in $(seq 1 "$(kx_polls 100)"); do
    grep -q 'Import: [0-9]* msecs' "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'Import: [0-9]* msecs' "$log" || fail "the log does not show the load of $name"
  xdotool windowmove --sync "$w" 0 0
  xdotool windowsize --sync "$w" 1900 1040
  kx_pause 1
  eval "$(xdotool getwindowgeometry --shell "$w")"
}

# kx_save_until <expected> <label> <command...>: Ctrl+S, then waits until the
# command, given the saved project's path, prints the expected text.
kx_save_until() {
  local expected="$1" label="$2" got=""
  shift 2
  touch -d '1 minute ago' "$project"
  timeout "$(kx_bound 60)" xdotool windowfocus --sync "$w" key ctrl+s || fail "$label: the keys did not reach the window"
  for _ in $(seq 1 "$(kx_polls 200)"); do
    got=$("$@" "$project" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
    sleep 0.05
  done
  fail "$label: the saved project gives '$got', not '$expected'"
}

# kx_quit: Ctrl+Q; the program must end by itself with code 0.
kx_quit() {
  timeout "$(kx_bound 60)" xdotool windowfocus --sync "$w" key ctrl+q || fail "the window did not take the focus for Ctrl+Q"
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
