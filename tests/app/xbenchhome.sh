# Sourced by the checks that start the real program on a file of theirs: a
# fresh HOME (with an empty "work" folder), runtime and data folders, and a
# settings folder whose one device is a 400 x 300 mm GRBL called "Bench",
# without the update check, the device prompt or a session bus. The folders
# go, and the program ($pid) is killed if it still runs, when the check ends.
HOME=$(mktemp -d); XDG_RUNTIME_DIR=$(mktemp -d); XDG_DATA_HOME=$(mktemp -d)
export HOME XDG_RUNTIME_DIR XDG_DATA_HOME
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
export KX_SETTINGSFOLDER="$HOME/settings"
export KX_NO_DEVICE_PROMPT=1
mkdir -p "$KX_SETTINGSFOLDER"
chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-bus"
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"' EXIT

cat > "$KX_SETTINGSFOLDER/prefs.ini" <<JSON
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "GRBL", "Type": "Serial", "DisplayName": "Bench", "Width": 400, "Height": 300}]}
JSON
mkdir -p "$HOME/work"
