#!/bin/sh
# Reference timing for the HPGL import benchmark: Debian's hp2xx converting
# the plot that bench_translators writes ($TMPDIR/kx_bench_plotimport.plt, or
# the file given) to EPS, with its elapsed time and peak memory.
set -eu
plot=${1:-${TMPDIR:-/tmp}/kx_bench_plotimport.plt}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/time -f "hp2xx: %e s, peak %M KB" hp2xx -q -m eps -f "$out/plot.eps" "$plot"
