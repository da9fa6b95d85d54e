# Sourced by checks of the real program, after testtime.sh: waits on what
# the screen shows, for the steps where no log line, file or peer record
# tells that the program is done.

# kx_picture_sum WINDOW: a checksum of the pixels of WINDOW (an X window
# id, or "root" for the whole screen); empty when it cannot be read.
kx_picture_sum() {
  local sum
  sum=$(import -window "$1" -depth 8 rgb:- 2>/dev/null | md5sum) || return 0
  # The checksum of nothing is no picture.
  [ "${sum%% *}" = d41d8cd98f00b204e9800998ecf8427e ] || echo "${sum%% *}"
}

# kx_wait_settled WINDOW [BEFORE]: waits until two pictures of WINDOW taken
# one after the other are the same, and, when BEFORE (a sum from
# kx_picture_sum) is given, differ from it: the window has taken what was
# sent to it and finished painting. Prints the sum; status 1 when the
# picture never settled within the bound.
kx_wait_settled() {
  local win=$1 before=${2:-} last= now
  for _ in $(seq 1 "$(kx_polls 50)"); do
    now=$(kx_picture_sum "$win")
    if [ -n "$now" ] && [ "$now" = "$last" ] && [ "$now" != "$before" ]; then
      echo "$now"
      return 0
    fi
    last=$now
    sleep 0.05
  done
  return 1
}

# kx_settled_shot WINDOW FILE: a picture of the screen into FILE once
# WINDOW has finished painting (the picture is taken even when it never
# settles: it is for a reader, not for the check).
kx_settled_shot() {
  kx_wait_settled "$1" >/dev/null || true
  import -window root "$2"
}

# kx_wait_unmapped WINDOW [ROUNDS]: waits until WINDOW is no longer shown
# (closed or hidden); status 1 when it still is at the bound (ROUNDS of
# 50 ms, default 100, scaled as kx_polls scales them).
kx_wait_unmapped() {
  for _ in $(seq 1 "$(kx_polls "${2:-100}")"); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.05
  done
  return 1
}

# kx_windows PID: the ids of the windows process PID shows (menus and
# lists included), one a line, sorted.
kx_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort; }

# kx_wait_new_window PID BEFORE: waits until process PID shows a window
# that is not in BEFORE (what kx_windows printed before the key or click
# that opens it) and prints its id; status 1 when none came.
kx_wait_new_window() {
  local id
  for _ in $(seq 1 "$(kx_polls 100)"); do
    id=$(comm -13 <(printf '%s\n' "$2") <(kx_windows "$1") | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# kx_peer_lines FILE: has the scripted peer that takes its commands on file
# descriptor 3 write the lines it has received so far into FILE ("dump
# FILE") and waits for the file; status 1 when it did not come.
kx_peer_lines() {
  rm -f "$1"
  echo "dump $1" >&3
  for _ in $(seq 1 "$(kx_polls 100)"); do
    [ -f "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# kx_peer_seen FILE PATTERN [ROUNDS]: waits until the peer's lines (fetched
# into FILE) hold one matching PATTERN and prints it; status 1 when none
# came within ROUNDS rounds (default 60, scaled as kx_polls scales them).
kx_peer_seen() {
  for _ in $(seq 1 "$(kx_polls "${3:-60}")"); do
    kx_peer_lines "$1" || true
    grep -m1 -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# kx_log_has FILE PATTERN [ROUNDS]: waits until the program's log FILE has
# a line matching PATTERN; status 1 when none came within ROUNDS rounds of
# 50 ms (default 200, scaled as kx_polls scales them).
kx_log_has() {
  for _ in $(seq 1 "$(kx_polls "${3:-200}")"); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  grep -q -- "$2" "$1" 2>/dev/null
}
