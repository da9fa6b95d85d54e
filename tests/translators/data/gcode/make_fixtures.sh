#!/bin/sh
# Writes the HPGL and G-code fixtures from three of the SVG fixtures with
# Debian's librsvg2-bin (rsvg-convert), pstoedit and perl. Run from this
# folder; the tests read the stored files and need none of these programs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/../svg"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for name in potrace pdftocairo_style matplotlib_style; do
  rsvg-convert -f eps -o "$tmp/$name.eps" "$svg/$name.svg"
  pstoedit -q -f hpgl "$tmp/$name.eps" "$here/../hpgl/$name.plt"
  pstoedit -q -f gcode "$tmp/$name.eps" "$here/$name.nc"
  # pstoedit writes every coordinate as a LinuxCNC expression on the
  # parameters #1003 and #1004 (points to inches, set to 0.0139 at the top of
  # the file); the plain copy has the products worked out.
  perl -pe 's/\[#100[34]\*([-+0-9.eE]+)\]/sprintf("%.6f", $1 * 0.0139)/ge' "$here/$name.nc" > "$here/${name}_plain.nc"
done
