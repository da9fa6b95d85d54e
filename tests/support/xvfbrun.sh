#!/usr/bin/env bash
# Runs a command on a virtual X server of its own and ends the server after
# it; the command's exit code is this script's.
#   xvfbrun.sh [-s "server arguments"] command [arguments]
# Xvfb picks a free display number itself (-displayfd) and says it once it
# accepts clients, so checks of the real program can start side by side:
# xvfb-run -a guesses a number from the lock files, and two starts at once
# pick the same one.
set -euo pipefail

server_args=()
if [ "${1:-}" = "-s" ]; then
  read -r -a server_args <<< "$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: xvfbrun.sh [-s \"server arguments\"] command [arguments]" >&2; exit 2; }

dir=$(mktemp -d)
xpid=
cleanup() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Only this user's clients: a cookie in an authority file of the check's own.
# The server reads every cookie of its file whatever display it names.
export XAUTHORITY="$dir/Xauthority"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: > "$dir/server-auth"; : > "$XAUTHORITY"
xauth -q -f "$dir/server-auth" add :0 . "$cookie"
: > "$dir/display"
# -noreset: an X server resets when its last client leaves, and refuses
# connections meanwhile; a check that ends the program and starts it again
# at once (xcontexthelp.sh) then found no display.
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$dir/server-auth" "${server_args[@]}" 3> "$dir/display" 2> "$dir/xvfb.log" &
xpid=$!

# The number arrives once the server accepts clients; a server that ends
# first, or says nothing for a long time, fails the run.
bound=$(awk -v s="${KX_TEST_TIME_SCALE:-1}" 'BEGIN { b = 60 * s; if (b < 60) b = 60; print int(b) }')
display=
for _ in $(seq 1 $((bound * 20))); do
  display=$(tr -d '\n' < "$dir/display" || true)
  [ -n "$display" ] && break
  kill -0 "$xpid" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "xvfbrun: Xvfb ended before it took a display" >&2; exit 1; }
  sleep 0.05
done
[ -n "$display" ] || { cat "$dir/xvfb.log" >&2; echo "xvfbrun: Xvfb took no display within ${bound} s" >&2; exit 1; }
export DISPLAY=":$display"
xauth -q add "$DISPLAY" . "$cookie"

code=0
"$@" || code=$?
exit "$code"
