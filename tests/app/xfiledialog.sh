# Sourced by the checks of the real program that answer a file dialog:
# answer_dialog TITLE PATH types PATH into the name field of the visible
# dialog whose name matches TITLE, accepts it and waits for the dialog to
# close. The sourcing script defines fail() and has sourced testtime.sh and
# xstart.sh.
answer_dialog() {
  local title="$1" path="$2" d
  d=$(kx_find_window "$title" 200) || fail "no '$title' dialog"
  # Let the dialog settle (it fills its file list), then type into its
  # name field, which has the focus; whatever it holds is replaced. On a
  # loaded machine the name field's completer can swallow what was typed
  # while the dialog lists the folder the path passes through (the field
  # was seen empty with the completer open): a dialog still open after the
  # whole wait is given the path once more.
  kx_pause 1
  local attempt
  for attempt in 1 2; do
    kx_focus "$d"
    xdotool key ctrl+a
    xdotool type --delay 20 "$path"
    sleep 0.3
    xdotool key Return
    for _ in $(seq 1 "$(kx_polls 100)"); do
      xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
      sleep 0.05
    done
    echo "answer_dialog: the '$title' dialog is still open after typing (try $attempt)" >&2
  done
  fail "the '$title' dialog did not close"
}
