#!/usr/bin/env python3
"""Writes the hand-made hostile seeds of the aiimport fuzz target into
corpus/aiimport: deep nesting, cyclic page trees, a form that draws itself,
a decompression bomb, huge images and rasters, octal escapes, numbers past
32 bits, marked content on one line, nested compressed bodies, operands on
the lines before their operator. make_aiimport_pdf_seeds.sh writes the
small files of each kind the reader's fixtures are."""
import os
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "aiimport")


def pdf(bodies, trailer=b"<< /Root 1 0 R >>"):
    out = b"%PDF-1.4\n"
    for i, b in enumerate(bodies):
        out += b"%d 0 obj\n" % (i + 1) + b + b"\nendobj\n"
    return out + b"trailer\n" + trailer + b"\n%%EOF\n"


def stream(data, extra=b""):
    return b"<< /Length %d " % len(data) + extra + b" >>\nstream\n" + data + b"\nendstream"


def page(content, more=(), extra=b""):
    return pdf([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                b"<< /Type /Page /Contents 4 0 R " + extra + b" >>", stream(content)] + list(more))


seeds = {
    "deep_arrays.pdf": b"%PDF-1.4\n1 0 obj\n" + b"[" * 5000 + b"\nendobj\n",
    "deep_dicts.pdf": b"%PDF-1.4\n1 0 obj\n" + b"<< /A " * 3000 + b"\nendobj\n",
    "cyclic_kids.pdf": pdf([b"<< /Type /Catalog /Pages 2 0 R >>",
                            b"<< /Type /Pages /Count 3 /Kids [2 0 R 3 0 R 3 0 R] >>",
                            b"<< /Type /Pages /Kids [2 0 R 3 0 R] >>"]),
    "self_form.pdf": page(b"/F1 Do", [stream(b"0 0 m 72 0 l S /F1 Do",
                                             b"/Subtype /Form /Resources << /XObject << /F1 5 0 R >> >>")],
                          b"/Resources << /XObject << /F1 5 0 R >> >>"),
    "bomb.pdf": page(b"0 0 m 72 0 l S", [stream(zlib.compress(b"\0" * (8 << 20), 9), b"/Filter /FlateDecode")]),
    "huge_image.pdf": page(b"/Im1 Do", [stream(b"\0" * 16, b"/Subtype /Image /Width 2000000000 "
                                                           b"/Height 2000000000 /BitsPerComponent 1")],
                           b"/Resources << /XObject << /Im1 5 0 R >> >>"),
    "octal.pdf": page(b"(\\0) Tj 0 0 m 72 0 l S", [b"(\\0)", b"(\\1234)"]),
    "big_numbers.pdf": b"%PDF-1.4\n2147483648 0 obj\n<< /Type /Catalog /Count 99999999999 >>\nendobj\n",
    "one_line.pdf": page(b"/P <</MCID 0>> BDC 0 0 m 100 0 l 100 100 l f EMC BT (x) Tj ET 10 10 50 50 re S"),
    "inline_image.pdf": page(b"BI /W 2 /H 2 /BPC 8 /CS /RGB\nID\n" + bytes(12) + b"\nEI\n"),
    "no_endobj.pdf": b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\n",
    "long_stream.pdf": b"%PDF-1.4\n1 0 obj\n<< /Length 999999999 >>\nstream\nabc",
}
body = b"%!PS-Adobe-3.0\n%AI5_FileFormat 3.0\n%%EndComments\n0 0 m 72 0 L 72 72 L s\n"
nested = body
for _ in range(6):
    nested = b"%!PS-Adobe-3.0\n%AI5_FileFormat 12.0\n%%EndComments\n%AI12_CompressedData" + zlib.compress(nested)
seeds["nested_bodies.ai"] = nested
seeds["huge_raster.ai"] = (b"%!PS-Adobe-3.0\n%AI5_FileFormat 3.0\n%%EndComments\n%AI5_BeginRaster\n"
                           b"[1 0 0 1 0 0] 0 0 0 0 4000000000 4000000000 1 1 0 0 0 XI\n%FFFF\n%%EndData\n"
                           b"%AI5_EndRaster\n")
seeds["padded_raster.ai"] = (b"%!PS-Adobe-3.0\n%AI5_FileFormat 3.0\n%%EndComments\n%AI5_BeginRaster\n"
                             b"[1 0 0 1 0 0] 0 0 0 0 9 2 1 1 0 0 0 XI\n%FFFF80\n%%EndData\n%AI5_EndRaster\n")
seeds["eps_plain.eps"] = b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n0 0 m 5 5 L S\n"
seeds["eps_operands_split.eps"] = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n"
                                   b"0\n0 m\n10\n0\nL 5\n10 L\nS\n")

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
