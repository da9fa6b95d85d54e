#!/usr/bin/env bash
# The large design in the real window: 2,000 closed paths of 500 vertices
# over 600 x 400 mm (the design of the project-file and canvas benchmarks,
# bench/largedesign.h), saved as a project and opened the way a user opens
# it, on a virtual X server without a window manager, on the cores given
# (default 0,1). An unchanged screen is no sign that the design is drawn (the
# bed stays empty while it is drawn), so the figures wait for the design's
# own ink on the screen and for the canvas's "Canvas drawn" log line:
# canvas_window.py's "project" figures (window, drawn, menu, resize, select),
# a screen picture at each "drawn" moment kept in the current folder.
# Usage: largedesign_window.sh <kestrelux binary> [runs, default 3] [cores]
set -euo pipefail
bin="${1:?usage: largedesign_window.sh <kestrelux binary> [runs] [cores]}"
exec /usr/bin/python3 "$(dirname "$0")/canvas_window.py" project --runs "${2:-3}" --cores "${3:-0,1}" "$bin"
