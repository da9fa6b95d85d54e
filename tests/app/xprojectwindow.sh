# Sourced by the checks that work on a copy of a project in the real program
# (xnumericbar.sh, xnesting.sh; xfirstplacement.sh for its home and Ctrl+Q),
# after testtime.sh and with fail() defined:
# a home, runtime and settings folder of the check's own, the program started
# on a project and waited for, a save waited for by what the saved file holds,
# and Ctrl+Q that must end the program with code 0.

. "$(dirname "${BASH_SOURCE[0]}")/../support/xstart.sh"
kx_x_home
work="$HOME/work"
mkdir -p "$work"

# kx_start_project <binary> <project>: the program on a copy of the project
# (in $project), loaded, its window ($w) at 0,0 and 1900 x 1040 ($X, $Y).
kx_start_project() {
  project="$work/$(basename "$2")"
  cp "$2" "$project"
  local name here=$PWD
  name=$(basename "$2" .kstx2)
  rm -f "$HOME/Documents/KestreluxLog.txt"
  # The program runs in the work folder; the check stays where it is.
  cd "$work"
  kx_start "^$name" "$1" -d "$project"
  cd "$here"
  kx_wait_log 'Import: [0-9]* msecs' "the load of $name"
  kx_place
}

# kx_save_until <expected> <label> <command...>: Ctrl+S, then waits until the
# command, given the saved project's path, prints the expected text.
kx_save_until() {
  local expected="$1" label="$2" got=""
  shift 2
  touch -d '1 minute ago' "$project"
  kx_focus "$w" "$label: the keys did not reach the window"
  xdotool key ctrl+s
  for _ in $(seq 1 "$(kx_polls 200)"); do
    got=$("$@" "$project" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
    sleep 0.05
  done
  fail "$label: the saved project gives '$got', not '$expected'"
}

# kx_quit: Ctrl+Q; the program must end by itself with code 0.
kx_quit() {
  kx_focus "$w" "the window did not take the focus for Ctrl+Q"
  xdotool key ctrl+q
  kx_wait_end
}
