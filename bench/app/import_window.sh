#!/usr/bin/env bash
# File > Import as the user waits for it, beside the readers a user would
# pick instead. The real program runs on a virtual X server without a window
# manager; each import goes to a fresh start of it through its command port
# (IMPORT:), and importwatch.py beside this script times
#   answer  IMPORT: to the program's answer (the import done, the shapes in
#           the document);
#   log     the program's own "Import: <ms> msecs" line (the translator);
#   drawn   IMPORT: to the first screen picture that shows the drawing;
#   peak    the import's own memory (resident size at its highest until the
#           answer, less the size before), and held, what stays once drawn;
#   cpu     the program's processor time (all threads) from IMPORT: to the
#           drawing on the screen: the figure a loaded machine moves least.
# The peers read and walk the same file as whole processes:
# svgelements (bench/translators/svgelements_reference.py) for the SVG
# drawings and ezdxf (bench/translators/dxfimport_reference.py) for the DXF
# ones; their peak is the process's, less that of the interpreter with the
# library loaded. Runs alternate ours and the peer (and, with --before, an
# older binary of ours) on the same cores (KX_BENCH_CORES, default 0,1);
# the watcher reads the screen from another core (KX_BENCH_WATCH_CORE,
# default 2). Each figure is the median of the runs.
# The drawings: the 10 MB SVG of 22,240 paths and the 22,000 closed cubics
# of the SVG benchmark (tests/support/svgimportroad.h), the DXF benchmark's
# 50,000 mixed entities and 28 MB of lines (tests/support/dxfimportdrawings.h),
# all written by bench_importfiles, and 50,000 entities written by ezdxf
# (bench/translators/ezdxf_drawing.py).
# Usage: import_window.sh <build folder> [runs, default 5] [--before <kestrelux binary>]
#                         [--only svg_mixed,svg_cubics,dxf_mixed,dxf_lines,dxf_ezdxf]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

if [ "${1:-}" != "--inside" ]; then
  exec "$repo/tests/support/xvfbrun.sh" -s "-screen 0 1920x1080x24" "$0" --inside "$@"
fi
shift
build="$(cd "$1" && pwd)"; shift
runs=5
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then runs=$1; shift; fi
before=""
only="svg_mixed,svg_cubics,dxf_mixed,dxf_lines,dxf_ezdxf"
while [ $# -gt 0 ]; do
  case "$1" in
    --before) before="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "import_window: unknown argument $1" >&2; exit 2 ;;
  esac
done
bin="$build/src/app/kestrelux"
files_bin="$build/bench/translators/bench_importfiles"
cores="${KX_BENCH_CORES:-0,1}"
watch_core="${KX_BENCH_WATCH_CORE:-2}"
peer_python=/usr/bin/python3
for f in "$bin" "$files_bin"; do
  [ -x "$f" ] || { echo "import_window: $f is missing (build kestrelux and bench_importfiles)" >&2; exit 2; }
done
for tool in xdotool xwd socat ss taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "import_window: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done
"$peer_python" -c 'import svgelements, ezdxf' 2>/dev/null \
  || { echo "import_window: svgelements and ezdxf are missing for $peer_python (scripts/setup installs them)" >&2; exit 2; }

. "$repo/tests/support/testtime.sh"
. "$repo/tests/support/xstart.sh"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT

"$files_bin" "$work" > "$work/files.txt"
"$peer_python" "$repo/bench/translators/ezdxf_drawing.py" "$work/dxf_ezdxf.dxf"
echo "dxf_ezdxf.dxf $(stat -c %s "$work/dxf_ezdxf.dxf") 50000 entities" >> "$work/files.txt"

median_of() {
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'
}

# One start of a binary of ours and one import into it; appends the
# watcher's figures and the log's to the arrays named by the prefix.
ours() {
  local exe="$1" file="$2" prefix="$3"
  local home w reply line log_ms
  home=$(mktemp -d -p "$work")
  mkdir -p "$home/run" "$home/data" "$home/settings"
  chmod 700 "$home/run"
  # One device that needs no port: no device prompt, no quick help.
  cat > "$home/settings/prefs.ini" <<'JSON'
{"DefaultDevice": 0, "AutoCheckForUpdates": false,
 "DeviceList": [{"Name": "No Machine", "Type": "None", "DisplayName": "Bench", "Width": 600, "Height": 400}]}
JSON
  kx_own_command_port
  # The program's console goes to a file, as a desktop session's does: with
  # "-d" a drawing of thousands of splines passes as many trace lines on to
  # it, and when this script's output went through a pipe each line waited
  # for the reader at the other end (a fifth of the ezdxf drawing's import
  # on a loaded machine), which measured the reader, not the import.
  HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" KX_SETTINGSFOLDER="$home/settings" \
    KX_SPLASH_MINIMUM_MS=0 DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/no-bus" \
    taskset -c "$cores" "$exe" -d 2>>"$work/program-stderr.txt" &
  pid=$!
  w=$(kx_find_window untitled) \
    || { echo "import_window: no window" >&2; exit 1; }
  kx_wait_port_owner "$KX_COMMAND_PORT" "$pid" || exit 1
  for _ in $(seq 1 "$(kx_polls 10)"); do
    reply=$(printf PING | timeout "$(kx_bound 30)" socat -b 65536 -T2 - \
            "UDP4-SENDTO:127.0.0.1:$KX_COMMAND_PORT,sourceport=$((KX_COMMAND_PORT + 1))" || true)
    [ "$reply" = OK ] && break
  done
  [ "$reply" = OK ] || { echo "import_window: PING answered '$reply'" >&2; exit 1; }
  # The window at rest before the import: two equal pictures 300 ms apart.
  local last="" cur
  for _ in $(seq 1 "$(kx_polls 100)"); do
    cur=$(xwd -root -silent | md5sum | cut -c1-32)
    [ "$cur" = "$last" ] && break
    last=$cur
    sleep 0.3
  done
  line=$(taskset -c "$watch_core" python3 "$here/importwatch.py" "$pid" "$KX_COMMAND_PORT" "$w" "$file" \
         "$(kx_bound 300)") || { echo "import_window: the import was not watched to its end" >&2; exit 1; }
  case "$line" in *reply=OK*) ;; *) echo "import_window: $line" >&2; exit 1 ;; esac
  log_ms=$(sed -n 's/.*Import: \([0-9]*\) msecs.*/\1/p' "$home/Documents/KestreluxLog.txt" 2>/dev/null | tail -1)
  printf 'FORCECLOSE' | timeout "$(kx_bound 30)" socat -b 65536 -T2 - \
    "UDP4-SENDTO:127.0.0.1:$KX_COMMAND_PORT,sourceport=$((KX_COMMAND_PORT + 1))" >/dev/null || true
  for _ in $(seq 1 "$(kx_polls 100)"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  rm -rf "$home"
  local answer drawn peak held cpu
  answer=$(sed -n 's/.*answer=\([0-9.]*\).*/\1/p' <<< "$line")
  drawn=$(sed -n 's/.*drawn=\([0-9.]*\).*/\1/p' <<< "$line")
  peak=$(sed -n 's/.*peak=\([-0-9.]*\).*/\1/p' <<< "$line")
  held=$(sed -n 's/.*held=\([-0-9.]*\).*/\1/p' <<< "$line")
  cpu=$(sed -n 's/.*cpu=\([0-9.]*\).*/\1/p' <<< "$line")
  eval "${prefix}_answer+=($answer); ${prefix}_drawn+=($drawn); ${prefix}_peak+=($peak); ${prefix}_held+=($held);" \
       "${prefix}_log+=(${log_ms:-0}); ${prefix}_cpu+=(${cpu:-0})"
  echo "  $prefix: answer $answer ms, log ${log_ms:-?} ms, drawn $drawn ms (processor $cpu ms), peak +$peak MB, held +$held MB"
}

# The peer as a whole process on the same cores: wall time and peak.
peer() {
  local file="$1" script out ms mb cpu
  case "$file" in
    *.svg) script="$repo/bench/translators/svgelements_reference.py" ;;
    *) script="$repo/bench/translators/dxfimport_reference.py" ;;
  esac
  out=$( { /usr/bin/time -f 'peer %e %M %U %S' taskset -c "$cores" "$peer_python" "$script" "$file" >/dev/null; } 2>&1 )
  ms=$(awk '/^peer / {printf "%.0f", $2 * 1000}' <<< "$out")
  mb=$(awk '/^peer / {printf "%.1f", $3 / 1024}' <<< "$out")
  cpu=$(awk '/^peer / {printf "%.0f", ($4 + $5) * 1000}' <<< "$out")
  peer_ms+=("$ms"); peer_mb+=("$mb"); peer_cpu+=("$cpu")
  echo "  peer: ${ms} ms (processor ${cpu} ms), peak ${mb} MB (process)"
}

# The interpreter with the peers' libraries loaded: what their peaks hold
# before any file.
base_mb=$( { /usr/bin/time -f 'peer %e %M' "$peer_python" -c 'import svgelements, ezdxf' >/dev/null; } 2>&1 \
          | awk '/^peer / {printf "%.1f", $3 / 1024}')
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); ours and the peers on cores $cores;" \
     "the peers' interpreter with its libraries holds $base_mb MB"

summary=()
IFS=, read -r -a chosen <<< "$only"
for name in "${chosen[@]}"; do
  ext=${name%%_*}
  file="$work/$name.$ext"
  [ -f "$file" ] || { echo "import_window: no drawing $name" >&2; exit 2; }
  echo "$name: $(grep "^$name" "$work/files.txt" | cut -d' ' -f2- | awk '{printf "%.1f MB,", $1 / 1e6; $1 = ""; print}')"
  new_answer=(); new_drawn=(); new_peak=(); new_held=(); new_log=(); new_cpu=()
  old_answer=(); old_drawn=(); old_peak=(); old_held=(); old_log=(); old_cpu=()
  peer_ms=(); peer_mb=(); peer_cpu=()
  for i in $(seq 1 "$runs"); do
    echo " run $i (load $(cut -d' ' -f1 /proc/loadavg))"
    [ -n "$before" ] && ours "$before" "$file" old
    ours "$bin" "$file" new
    peer "$file"
  done
  pm=$(median_of "${peer_ms[@]}"); pmb=$(median_of "${peer_mb[@]}"); pc=$(median_of "${peer_cpu[@]}")
  pown=$(awk -v a="$pmb" -v b="$base_mb" 'BEGIN {printf "%.1f", a - b}')
  report() {
    local label="$1" prefix="$2"
    local a d p h l c
    eval "a=\$(median_of \"\${${prefix}_answer[@]}\"); d=\$(median_of \"\${${prefix}_drawn[@]}\");" \
         "p=\$(median_of \"\${${prefix}_peak[@]}\"); h=\$(median_of \"\${${prefix}_held[@]}\");" \
         "l=\$(median_of \"\${${prefix}_log[@]}\"); c=\$(median_of \"\${${prefix}_cpu[@]}\")"
    summary+=("$(printf '%-10s %-6s answer %6.0f ms (%5.1fx)  log %5.0f ms  drawn %6.0f ms (%5.1fx), processor %6.0f ms  peak +%6.1f MB (%4.2f of the peer'"'"'s +%s)  held +%6.1f MB' \
      "$name" "$label" "$a" "$(awk -v p="$pm" -v x="$a" 'BEGIN {print p / x}')" "$l" \
      "$d" "$(awk -v p="$pm" -v x="$d" 'BEGIN {print p / x}')" "$c" "$p" "$(awk -v p="$pown" -v x="$p" 'BEGIN {print (p > 0) ? x / p : 0}')" \
      "$pown" "$h")")
  }
  [ -n "$before" ] && report before old
  report after new
  summary+=("$(printf '%-10s peer   %6.0f ms, processor %6.0f ms, peak %.1f MB (+%s MB over the interpreter)' "$name" "$pm" "$pc" "$pmb" "$pown")")
done
echo "medians of $runs runs (ratios: the peer's whole process over ours), load $(cut -d' ' -f1-3 /proc/loadavg):"
printf '%s\n' "${summary[@]}"
