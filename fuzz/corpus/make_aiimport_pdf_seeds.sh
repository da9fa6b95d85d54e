#!/usr/bin/env bash
# Writes the small PDF, PostScript and Illustrator seeds of the aiimport fuzz
# target into corpus/aiimport, one for each kind of file the reader's test
# fixtures (tests/translators/data/pdf) are: the same programs make them, from
# a page of a few shapes instead of a whole drawing, so that a search from
# them reads a file in a fraction of the time. The fixtures themselves are
# replayed by the target's seed test. Needs librsvg2-bin, qpdf, ghostscript,
# mupdf-tools, img2pdf, libtiff-tools, imagemagick and zstd.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)/aiimport"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$here"
cd "$tmp"

cat > page.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="40mm" height="20mm" viewBox="0 0 40 20">
  <rect x="2" y="2" width="8" height="8" fill="none" stroke="#ff0000" stroke-width="0.5"/>
  <path d="M14 10c2-8 8-8 10 0s6 4 8-2" fill="#0000ff" stroke="#000000" stroke-dasharray="1 1"/>
  <g clip-path="url(#c)"><clipPath id="c"><rect x="30" y="10" width="8" height="8"/></clipPath>
    <circle cx="34" cy="14" r="5" fill="#008000"/></g>
</svg>
SVG
rsvg-convert -f pdf -o "$here/page.pdf" page.svg
rsvg-convert -f pdf -o "$here/twopages.pdf" page.svg page.svg
qpdf --qdf --stream-data=uncompress "$here/page.pdf" "$here/page_qdf.pdf"
qpdf --object-streams=generate "$here/page.pdf" "$here/page_objectstreams.pdf"
qpdf --encrypt user owner 256 -- "$here/page.pdf" "$here/page_encrypted.pdf"
mutool clean -a "$here/page.pdf" "$here/page_asciihex.pdf"
printf '%%!PS-Adobe-3.0\n%%%%BoundingBox: 0 0 50 50\n10 10 moveto 40 10 lineto 40 40 lineto closepath stroke\nshowpage\n' > square.ps
cp square.ps "$here/square_small.ps"
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dCompressPages=false -o "$here/ps2pdf_small.pdf" square.ps
convert -size 12x6 gradient:black-white -depth 8 grey.png
img2pdf --output "$here/grey_png_small.pdf" grey.png
convert -size 12x6 gradient:red-blue -colors 2 -type Palette PNG8:palette.png
img2pdf --output "$here/indexed_small.pdf" palette.png
convert -size 8x8 gradient:black-white -quality 50 grey.jpg
img2pdf --output "$here/dct_small.pdf" grey.jpg
convert -size 8x8 pattern:checkerboard -threshold 50% -depth 1 -type bilevel check.tif
tiffcp -c g4 check.tif check_g4.tif
tiff2pdf -o "$here/ccitt_small.pdf" check_g4.tif
printf '%%!PS-Adobe-3.0\n%%AI5_FileFormat 3.0\n%%%%EndComments\n1 0 0 1 K 0 0 m 20 0 L 20 20 c 10 30 0 20 0 10 v s\n' > body.ai
zstd -q -f -o body.zst body.ai
{ printf '%%!PS-Adobe-3.0\n%%AI5_FileFormat 24.0\n%%%%EndComments\n%%AI24_ZStandard_Data'; cat body.zst; } > "$here/ai_zstd_small.ai"
