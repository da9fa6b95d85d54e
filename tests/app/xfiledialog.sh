# Sourced by the checks of the real program that answer a file dialog:
# answer_dialog TITLE PATH types PATH into the name field of the visible
# dialog whose name matches TITLE, accepts it and waits for the dialog to
# close. The sourcing script defines fail() and has sourced testtime.sh and
# xstart.sh.
answer_dialog() {
  local title="$1" path="$2" d
  d=$(kx_find_window "$title" 200) || fail "no '$title' dialog"
  # Let the dialog settle (it fills its file list), then type into its
  # name field, which has the focus; whatever it holds is replaced.
  kx_pause 1
  kx_focus "$d"
  xdotool key ctrl+a
  xdotool type --delay 20 "$path"
  sleep 0.3
  xdotool key Return
  for _ in $(seq 1 "$(kx_polls 100)"); do
    xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  fail "the '$title' dialog did not close"
}
