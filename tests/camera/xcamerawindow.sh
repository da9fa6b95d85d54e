# Sourced by the camera checks of the real program, after testtime.sh and
# after they define fail(): starts the program and ends it as a user would.
# Sets pid (the program), w (its main window) and log (its debug log).

# xcam_start: runs "$bin -d" in $HOME and waits until its window is shown
# (the log's "splash shown") and has taken the focus.
xcam_start() {
  cd "$HOME"
  "$bin" -d &
  pid=$!
  w=$(timeout "$(kx_bound 120)" xdotool search --sync --onlyvisible --name untitled | head -1) || fail "no window appeared"
  [ -n "$w" ] || fail "no window appeared"
  log="$HOME/Documents/KestreluxLog.txt"
  for _ in $(seq 1 "$(kx_polls 400)"); do
    grep -q 'splash shown' "$log" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'splash shown' "$log" || fail "the window was not shown"
  local focused=
  for _ in $(seq 1 "$(kx_polls 30)"); do
    timeout "$(kx_bound 5)" xdotool windowfocus --sync "$w" && { focused=1; break; }
  done
  [ -n "$focused" ] || fail "the window did not take the focus"
}

# xcam_quit: Ctrl+Q to the window; the program must end, and with 0.
xcam_quit() {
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
