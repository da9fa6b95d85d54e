#!/usr/bin/env bash
# The profile manager in the real program on a virtual X server (no window
# manager), with two profiles in a temporary configuration folder.
#  1. The Profile Manager command (given a key in "hotkeys.json": the
#     Profiles menu is hidden) opens the window "Profile Manager" with the
#     default profile, both profiles and Add (profiles.png).
#  2. Pressing the second profile starts another copy of the program with
#     "--forcenew --prefsdir <its folder>"; that copy is ended by its id.
# Screenshots are left in $KX_XPROFILES_SHOTS (default: the current folder).
# Usage: xprofilemanager.sh <kestrelux binary>
set -euo pipefail
. "$(dirname "$0")/../support/testtime.sh"
. "$(dirname "$0")/../support/xstart.sh"
. "$(dirname "$0")/../support/xpeerwaits.sh"

if [ "${1:-}" != "--inside" ]; then
  exec "$(dirname "$0")/../support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
bin="$2"
shots="${KX_XPROFILES_SHOTS:-$PWD}"

fail() {
  echo "xprofilemanager: $*" >&2
  kx_stacks "${pid:-}"
  exit 1
}

HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
export XDG_CONFIG_HOME="$HOME/cfg"
export KX_NO_DEVICE_PROMPT=1
unset KX_SETTINGSFOLDER QT_QPA_PLATFORM
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
config="$XDG_CONFIG_HOME/Kestrelux"
pid=
second=
trap '[ -n "$second" ] && kill "$second" 2>/dev/null; [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

mkdir -p "$config/profiles/Garage01" "$config/profiles/Shop0002"
cat > "$config/profiles.json" <<'JSON'
{"**ShowAtStart**": false,
 "Garage01": {"name": "Garage", "icon": "profile_1"},
 "Shop0002": {"name": "Shop", "icon": "profile_4"}}
JSON
echo '{"actionProfile_Manager": "Ctrl+Alt+P"}' > "$config/hotkeys.json"
# Preferences exist: no first-start quick help over the window.
echo '{ "AutoCheckForUpdates": false }' > "$config/prefs.ini"

"$bin" &
pid=$!
w=$(kx_find_window untitled) || fail "no window appeared"
[ -n "$w" ] || fail "no window appeared"
# The window takes its keys once it has been painted.
kx_wait_settled "$w" >/dev/null || fail "the window was never painted"

kx_focus "$w"
xdotool key ctrl+alt+p
m=$(kx_find_window '^Profile Manager$' 200) ||
  fail "no 'Profile Manager' window"
kx_settled_shot "$m" "$shots/profiles.png"

# The buttons sit in one row below the greeting: Default, Garage, Shop, Add.
# Shop is the third; it is found by walking the focus (Tab) from the first.
eval "$(xdotool getwindowgeometry --shell "$m")"
[ "$WIDTH" -ge 720 ] || fail "the window is $WIDTH wide, not at least 720"
kx_focus "$m"
ours=$(pgrep -x kestrelux | tr '\n' ' ')
xdotool mousemove $((X + ${KX_XPROFILES_SHOP_X:-330})) $((Y + ${KX_XPROFILES_SHOP_Y:-190})) click 1

for _ in $(seq 1 "$(kx_polls 200)"); do
  for p in $(pgrep -x kestrelux); do
    case " $ours " in *" $p "*) continue ;; esac
    # Only a copy of this check's own: other checks run beside it.
    tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "HOME=$HOME" || continue
    second=$p
  done
  [ -n "$second" ] && break
  sleep 0.05
done
[ -n "$second" ] || fail "pressing the profile started no second copy"
args=$(tr '\0' ' ' < "/proc/$second/cmdline")
echo "second copy: $args"
case "$args" in
  *"--forcenew --prefsdir $config/profiles/Shop0002"*) ;;
  *) fail "the second copy was started with: $args" ;;
esac
pgrep -a kestrelux
kill "$second"
second=
echo "xprofilemanager: passed"
