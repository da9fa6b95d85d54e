# Sourced by the checks of the real program: the bounds of their waits.
# A check waits for what it needs (a window, a file, a line in a log); its
# bound only catches a hang. Every bound goes through the project-wide time
# scale KX_TEST_TIME_SCALE (a positive number, default 1), the one the test
# programs read (tests/support/testtime.h).

kx_time_scale=${KX_TEST_TIME_SCALE:-1}
if ! awk -v s="$kx_time_scale" 'BEGIN { exit !(s ~ /^[0-9]*\.?[0-9]+$/ && s + 0 > 0) }'; then
  echo "KX_TEST_TIME_SCALE=\"$kx_time_scale\" is not a positive number; the time scale stays 1" >&2
  kx_time_scale=1
fi

# kx_bound N: N times the scale, rounded up, never below N.
kx_bound() {
  awk -v n="$1" -v s="$kx_time_scale" 'BEGIN { b = n * s; if (b < n) b = n; r = int(b); if (r < b) r++; print r }'
}

# kx_polls N: how many rounds a poll loop that used to allow N rounds may
# take: six times N (rounds slow down with the machine as well), scaled.
kx_polls() {
  kx_bound $(( $1 * 6 ))
}

# kx_pause SECONDS: a pause for what no event shows (a paint before a
# screenshot, a window manager-less focus settling), scaled.
kx_pause() {
  sleep "$(awk -v n="$1" -v s="$kx_time_scale" 'BEGIN { b = n * s; if (b < n) b = n; print b }')"
}

# kx_stacks PID: when a check gives up on the program, prints where every
# thread of it stands (gdb, when installed), so that a hang seen only on
# another machine can still be read from the test's output.
kx_stacks() {
  [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null || return 0
  command -v gdb >/dev/null 2>&1 || return 0
  echo "--- threads of $1:" >&2
  timeout 60 gdb -p "$1" -batch -ex "thread apply all bt 20" 2>&1 | grep -E '^(Thread|#)' >&2 || true
}

# The program a check starts keeps off the command port a user's own copy
# listens on (19840): no port at all, unless the check asks for one of its
# own with kx_own_command_port. A check that talks to the port first makes
# sure that the copy it started is the one listening (kx_wait_port_owner).
export KX_COMMAND_PORT=0

# kx_own_command_port: picks a free loopback UDP port whose next port (where
# the program sends its replies) is free too, and exports it as the
# program's command port, KX_COMMAND_PORT (call it in the check's own shell,
# not in $(...), or the export is lost).
kx_own_command_port() {
  KX_COMMAND_PORT=$(python3 -c '
import socket
for _ in range(200):
    a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    a.bind(("127.0.0.1", 0))
    port = a.getsockname()[1]
    if port >= 65535:
        continue
    b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        b.bind(("127.0.0.1", port + 1))
    except OSError:
        continue
    print(port)
    break')
  [ -n "$KX_COMMAND_PORT" ] || { echo "no free pair of UDP ports" >&2; return 1; }
  export KX_COMMAND_PORT
}

# kx_own_ruida_ports: picks two free loopback UDP ports, one for the
# program's side and one for the check's scripted Ruida controller, and
# exports them as KX_RUIDA_UDP_PORTS (LOCAL:DEVICE), which the program reads
# at start; the controller's port is in kx_ruida_device_port for the peer.
# A Ruida controller's own ports (40200 and 50200) are then left to a copy
# a user runs, and checks side by side each have their own (call it in the
# check's own shell, not in $(...), or the export is lost).
kx_own_ruida_ports() {
  local pair
  pair=$(python3 -c '
import socket
a = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
a.bind(("127.0.0.1", 0))
b.bind(("127.0.0.1", 0))
print("%d:%d" % (a.getsockname()[1], b.getsockname()[1]))')
  [ -n "$pair" ] || { echo "no free pair of UDP ports" >&2; return 1; }
  KX_RUIDA_UDP_PORTS=$pair
  kx_ruida_device_port=${pair#*:}
  export KX_RUIDA_UDP_PORTS
}

# kx_wait_port_owner PORT PID: waits until the UDP port PORT is bound by the
# process PID; fails (status 1) when another process holds it or nobody
# binds it within the bound.
kx_wait_port_owner() {
  local port=$1 pid=$2 owners
  for _ in $(seq 1 "$(kx_polls 100)"); do
    owners=$(ss -Hulnp "sport = :$port" 2>/dev/null || true)
    if [ -n "$owners" ]; then
      echo "$owners" | grep -q "pid=$pid," && ! echo "$owners" | grep -v "pid=$pid," | grep -q . && return 0
      echo "port $port is held by another program: $owners" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "nobody bound port $port" >&2
  return 1
}
