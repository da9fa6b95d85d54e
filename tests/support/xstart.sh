# Sourced by the checks of the real program, after testtime.sh, inside the
# X server of xvfbrun.sh and with fail() defined: the start every check
# repeats (folders of the check's own, the program started and its window
# waited for) and the waits that stand for a fixed pause (a window gone, a
# screen that stopped changing, the program ended).

# kx_x_home: a home, runtime, data and settings folder ($KX_SETTINGSFOLDER,
# made) of the check's own, no session bus, no device prompt, no splash
# minimum; all removed and the program ($pid) ended when the check ends.
kx_x_home() {
  HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
  export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
  export KX_NO_DEVICE_PROMPT=1 KX_SPLASH_MINIMUM_MS=0
  unset XDG_CONFIG_HOME QT_QPA_PLATFORM
  chmod 700 "$XDG_RUNTIME_DIR"
  export KX_SETTINGSFOLDER="$HOME/settings"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
  mkdir -p "$KX_SETTINGSFOLDER"
  pid=
  kx_x_home_dirs="$HOME $XDG_RUNTIME_DIR $XDG_DATA_HOME"
  trap 'kx_x_cleanup' EXIT
}
kx_x_cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  # A check's own helpers (a scripted controller) end with it.
  [ -n "${peer:-}" ] && kill "$peer" 2>/dev/null
  # shellcheck disable=SC2086
  rm -rf $kx_x_home_dirs
  return 0
}

# kx_find_window <name pattern> [rounds]: prints the first visible window of
# that name once there is one; status 1 when none came within the bound
# (rounds of 50 ms, default 400, scaled as kx_polls scales them). A search
# ends with an X error when a window it looks at goes away meanwhile (the
# splash closing, a box closing, a window manager reparenting), and
# `xdotool search --sync` then gives up: this looks again.
kx_find_window() {
  local found
  for _ in $(seq 1 "$(kx_polls "${2:-400}")"); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.05
  done
  return 1
}

# kx_has_focus <window>: whether the X input focus is on the window or on a
# window inside it.
kx_has_focus() {
  local f want=$(($1))
  f=$(xdotool getwindowfocus -f 2>/dev/null) || return 1
  # No focus (0) and the pointer's root (1) are no window of ours.
  while [ -n "$f" ] && [ "$((f))" -gt 1 ]; do
    [ "$((f))" = "$want" ] && return 0
    f=$(xwininfo -tree -id "$f" 2>/dev/null | awk '/Parent window id:/ { print $4; exit }')
  done
  return 1
}

# kx_take_focus <window>: gives the window the input focus and waits until
# the X focus is on it; status 1 when the window is no longer shown or the
# focus did not come within the bound. The server refuses the focus to a
# window not viewable yet (BadMatch, which ends `xdotool windowfocus
# --sync`): it asks again. Once the focus moved, the program's FocusIn
# stands before any key sent after it, so keys then reach an active window.
kx_take_focus() {
  local state shown=
  for _ in $(seq 1 "$(kx_polls 100)"); do
    kx_has_focus "$1" && return 0
    xdotool windowfocus "$1" 2>/dev/null || true
    kx_has_focus "$1" && return 0
    # A window destroyed, or shown and hidden again (a box that closed),
    # never takes it.
    state=$(xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ { print $3 }') || true
    case "$state" in
      IsViewable) shown=1 ;;
      IsUnMapped | IsUnviewable) [ -n "$shown" ] && return 1 ;;
      *) return 1 ;;
    esac
    sleep 0.05
  done
  return 1
}

# kx_focus <window> [what]: kx_take_focus, failing the check (with what, or
# a word on the window) when the window did not take the focus.
kx_focus() {
  kx_take_focus "$1" || fail "${2:-the window $1 did not take the focus}"
}

# kx_wait_focus <window> [what]: after a click into a window that was not
# active, waits until the click has activated it (without a window manager
# the program asks for the focus itself when a button is pressed on an
# inactive window), so that keys typed next reach it; fails the check with
# what when it did not.
kx_wait_focus() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    kx_has_focus "$1" && return 0
    sleep 0.05
  done
  fail "${2:-the click did not activate the window $1}"
}

# kx_chord_window <keys> <name pattern> [rounds]: types a chord (xdotool's
# "ctrl+alt+shift+F2") that opens a window, and prints the first visible
# window of that name once it shows; status 1 when none came within the
# bound (as kx_find_window). The modifiers stay down until the window shows
# and only the last key is tapped. Qt matches a shortcut against the
# keyboard state it holds when it delivers the key press, not against the
# press's own: a program that reads the press in one go with the releases
# after it can see Shift already up and Ctrl+Alt still down, and Ctrl+Alt
# turns an F key into its console-switch symbol, which no shortcut matches
# (xdotool's `key` lets Shift go first). Held modifiers leave no release to
# read before the window opened.
kx_chord_window() {
  local keys="$1" mods found status=0
  mods=${keys%+*}
  [ "$mods" = "$keys" ] && mods=
  [ -n "$mods" ] && xdotool keydown "$mods"
  xdotool key "${keys##*+}"
  found=$(kx_find_window "$2" "${3:-400}") || status=1
  [ -n "$mods" ] && xdotool keyup "$mods"
  [ $status = 0 ] && echo "$found"
  return $status
}

# kx_open_windows <who>: names every visible window on standard error, one
# a line, so that a check that gives up says what was on the screen.
kx_open_windows() {
  local v
  for v in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "$1: open window: $(xdotool getwindowname "$v" 2>/dev/null)" >&2
  done
  return 0
}

# kx_start <window name pattern> <command...>: starts the program ($pid) and
# waits for its visible window ($w).
kx_start() {
  local name="$1"
  shift
  "$@" &
  pid=$!
  w=$(kx_find_window "$name") || fail "no window \"$name\" appeared"
}

# kx_wait_log <pattern> <what>: waits until the program's log holds a line
# that matches.
kx_wait_log() {
  local log="$HOME/Documents/KestreluxLog.txt"
  for _ in $(seq 1 "$(kx_polls 100)"); do
    grep -q "$1" "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the log does not show $2"
}

# kx_place [width height]: the window ($w) at 0,0 and 1900 x 1040 (or the
# size given), waited for until it stands there and its picture settled;
# sets X, Y, WIDTH, HEIGHT. A program busy with its first show can place
# its window after the check did (seen under load: the window back at its
# own place and size, the check's clicks beside it): once the picture
# settled the window is read again, and placed again until it stands where
# it was put, or at a size the program keeps (its own smallest size).
kx_place() {
  local width=${1:-1900} height=${2:-1040} last=
  for _ in $(seq 1 "$(kx_polls 10)"); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    { [ "$X" = 0 ] && [ "$Y" = 0 ]; } || xdotool windowmove --sync "$w" 0 0
    { [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ]; } ||
      [ "$last" = "${WIDTH}x$HEIGHT" ] || xdotool windowsize --sync "$w" "$width" "$height"
    kx_settled
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$X" = 0 ] && [ "$Y" = 0 ]; then
      [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] && return 0
      [ "$last" = "${WIDTH}x$HEIGHT" ] && return 0
    fi
    last="${WIDTH}x$HEIGHT"
  done
  fail "the window does not stay at 0,0 and ${width} x ${height} (it stands at $X,$Y, $WIDTH x $HEIGHT)"
}

# kx_exists <window>: whether the window (or root) is there to be read.
kx_exists() {
  [ "$1" = root ] || xwininfo -id "$1" >/dev/null 2>&1
}

# kx_picture [window [crop]]: a fingerprint of what the window (by default
# the whole screen; crop as ImageMagick's WxH+X+Y) shows; a window that
# cannot be read (not mapped yet, or gone) gives the fingerprint of nothing.
kx_picture() {
  local crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2")
  # import waits for a click on the screen when the window does not exist.
  kx_exists "${1:-root}" || { echo gone | md5sum; return 0; }
  { timeout "$(kx_bound 10)" import -silent -window "${1:-root}" "${crop[@]}" -depth 8 gray:- 2>/dev/null ||
      true; } | md5sum
}

# kx_colours [window [crop]]: how many colours the window shows.
kx_colours() {
  local crop=()
  [ -n "${2:-}" ] && crop=(-crop "$2")
  local n
  kx_exists "${1:-root}" || { echo 0; return 0; }
  n=$(timeout "$(kx_bound 10)" import -silent -window "${1:-root}" "${crop[@]}" -format '%k' info: 2>/dev/null) || n=0
  echo "${n:-0}"
}

# kx_settled [window [crop]]: waits until two pictures in a row of the
# window (by default the whole screen) are the same, that is until the
# program painted what the last event asked for (and it shows more than one
# colour: a window not yet painted is blank). Give the window where the
# rest of the screen moves by itself (a selection's running outline). A
# picture that keeps changing (a blinking caret caught twice) ends the wait
# at its bound without failing: what follows checks its own result.
kx_settled() {
  local a b
  a=$(kx_picture "$@")
  for _ in $(seq 1 "$(kx_polls 2)"); do
    sleep 0.1
    b=$(kx_picture "$@")
    # A window not painted yet is one colour, and stands still as well.
    [ "$a" = "$b" ] && [ "$(kx_colours "$@")" -gt 1 ] && return 0
    a=$b
  done
  return 0
}

# kx_wait_change <fingerprint> <what> [window [crop]]: waits until the
# picture differs from the fingerprint (kx_picture) and then settles.
kx_wait_change() {
  local before="$1" what="$2"
  shift 2
  for _ in $(seq 1 "$(kx_polls 50)"); do
    if [ "$(kx_picture "$@")" != "$before" ]; then
      kx_settled "$@"
      return 0
    fi
    sleep 0.1
  done
  fail "$what"
}

# kx_popups: the menus of the program that are open (its windows of a menu's
# type: drop-down, pop-up or context menu, or a combo box's list), one a
# line.
kx_popups() {
  local v
  for v in $(xdotool search --onlyvisible --class kestrelux 2>/dev/null); do
    [ "$v" = "$w" ] && continue
    xprop -id "$v" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_MENU\|_COMBO' && echo "$v"
  done
  return 0
}

# kx_wait_popup <what> [count]: waits until that many menus (by default
# one: a sub-menu counts its parent) are open and sets $menu to the last,
# painted.
kx_wait_popup() {
  local open
  menu=
  for _ in $(seq 1 "$(kx_polls 100)"); do
    open=$(kx_popups)
    if [ -n "$open" ] && [ "$(echo "$open" | wc -l)" -ge "${2:-1}" ]; then
      menu=$(echo "$open" | tail -1)
      kx_settled "$menu"
      return 0
    fi
    sleep 0.05
  done
  fail "$1"
}

# kx_wait_next_popup <previous menu> <what>: after Left or Right in a menu
# bar's menu, waits until the menu it moved to is open and sets $menu to it,
# painted.
kx_wait_next_popup() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    menu=$(kx_popups | tail -1)
    if [ -n "$menu" ] && [ "$menu" != "$1" ]; then
      kx_settled "$menu"
      return 0
    fi
    sleep 0.05
  done
  fail "$2"
}

# kx_wait_no_popup <what>: waits until no menu of the program is open.
kx_wait_no_popup() {
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -z "$(kx_popups)" ] && return 0
    sleep 0.05
  done
  fail "$1"
}

# kx_shot <file> [window]: a picture of the whole screen once the window (by
# default the screen) stopped changing. The capture is bounded like every
# other: a grab that hangs leaves no picture instead of holding the check
# until ctest's time-out.
kx_shot() {
  kx_settled "${2:-root}"
  timeout "$(kx_bound 60)" import -silent -window root "$1" || true
}

# kx_wait_gone <name pattern> <what>: waits until no visible window has that
# name.
kx_wait_gone() {
  local err
  for _ in $(seq 1 "$(kx_polls 100)"); do
    # A search that ended with an X error (another window went away while
    # it looked) proves nothing: only one that found none counts.
    if ! err=$(xdotool search --onlyvisible --name "$1" 2>&1 >/dev/null); then
      [ -z "$err" ] && return 0
    fi
    sleep 0.05
  done
  fail "${2:-the \"$1\" window} did not close"
}

# kx_wait_end [what]: waits until the program ($pid) ended by itself; it
# must end with code 0.
kx_wait_end() {
  for _ in $(seq 1 "$(kx_polls 200)"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end ${1:-after Ctrl+Q}"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" = 0 ] || fail "the program ended with $rc"
}

# kx_stop: ends the program ($pid) that a check is done with.
kx_stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
