#!/usr/bin/env bash
# Makes the PDF, EPS and Illustrator fixtures of the AI/PDF reader's tests.
# Real programs write the PDF files; the Illustrator bodies are written by
# hand (below) because no Debian program writes Illustrator's own comments.
# Run from this folder; needs librsvg2-bin, qpdf, ghostscript, mupdf-tools,
# img2pdf, libtiff-tools, imagemagick and zstd.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/../svg"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$here"

page() { # page SVG of a 100 x 50 mm page holding one square: at x mm, of the side given
  cat > "$tmp/p$1.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="50mm" viewBox="0 0 100 50">
  <rect x="$2" y="5" width="$3" height="$3" fill="none" stroke="#ff0000" stroke-width="0.5"/>
</svg>
SVG
}
page 1 10 10; page 2 40 20; page 3 65 30
# Three pages, one square on each, further right and larger on each page.
rsvg-convert -f pdf -o threepages.pdf "$tmp/p1.svg" "$tmp/p2.svg" "$tmp/p3.svg"
# Line art of the SVG fixtures.
rsvg-convert -f pdf -o matplotlib.pdf "$svg/matplotlib.svg"
rsvg-convert -f pdf -o potrace.pdf "$svg/potrace.svg"
# The same pages through qpdf: uncompressed, in object streams, encrypted.
qpdf --qdf --stream-data=uncompress matplotlib.pdf qdf_uncompressed.pdf
qpdf --object-streams=generate matplotlib.pdf objectstreams.pdf
qpdf --encrypt user owner 256 -- matplotlib.pdf encrypted.pdf
# ASCIIHex streams.
mutool clean -a matplotlib.pdf asciihex.pdf
# Ghostscript's PostScript to PDF, compressed and not.
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o ps2pdf.pdf "$here/square.ps"
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dCompressPages=false -o ps2pdf_plain.pdf "$here/square.ps"
# Images: a grey PNG (Flate with PNG predictors), a palette PNG (Indexed),
# a JPEG (DCT), and a G4 TIFF (CCITT).
convert -size 16x8 gradient:black-white -depth 8 "$tmp/grey.png"
img2pdf --output grey_png.pdf "$tmp/grey.png"
convert -size 16x8 gradient:red-blue -colors 4 -type Palette "PNG8:$tmp/palette.png"
img2pdf --output indexed.pdf "$tmp/palette.png"
convert -size 16x8 gradient:black-white -quality 90 "$tmp/grey.jpg"
img2pdf --output dct.pdf "$tmp/grey.jpg"
convert -size 32x16 pattern:checkerboard -threshold 50% -depth 1 -type bilevel "$tmp/check.tif"
tiffcp -c g4 "$tmp/check.tif" "$tmp/check_g4.tif"
tiff2pdf -o ccitt.pdf "$tmp/check_g4.tif"
# A zstd-compressed Illustrator body.
zstd -q -f -o "$tmp/body.zst" ai_body.ai
{ printf '%%!PS-Adobe-3.0\n%%AI5_FileFormat 24.0\n%%%%EndComments\n%%AI24_ZStandard_Data'; cat "$tmp/body.zst"; } > ai_zstd.ai
# A zlib-compressed one.
python3 - <<'PY'
import zlib
body = open("ai_body.ai", "rb").read()
open("ai_zlib.ai", "wb").write(b"%!PS-Adobe-3.0\n%AI5_FileFormat 12.0\n%%EndComments\n%AI12_CompressedData" + zlib.compress(body))
PY
