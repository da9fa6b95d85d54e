#!/usr/bin/env python3
"""Writes the picture files of the decoder's tests and fuzz seeds: small
pictures of every format the import lists, damaged and hostile copies of
them, each a few hundred bytes to a few dozen kilobytes. JPEGs come from
cjpeg (libjpeg-turbo-progs), GIF, TGA and CMYK JPEG from ImageMagick's
convert, the rest are written byte by byte here. Run from anywhere; it
rewrites the folder it lives in (README.md says what each file is)."""

import glob
import os
import struct
import subprocess
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))
for old in glob.glob(os.path.join(here, "*")):
    if not old.endswith((".py", ".md")):
        os.remove(old)

# ImageMagick's own convert: a wrapper earlier on PATH may stand in for it.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def ppm(w, h, pixel):
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows += bytes(pixel(x, y))
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(rows)


def photo(x, y):
    # Gradients, edges and grain, as a photo has.
    grain = ((x * 7919 + y * 104729) % 17) - 8
    return (max(0, min(255, x * 4 + grain)), max(0, min(255, y * 5 + grain)), 220 if (x // 5 + y // 3) % 2 else 30)


def run(tool, args, data, suffix=".ppm", out_suffix=None):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in" + suffix)
        with open(src, "wb") as f:
            f.write(data)
        if out_suffix is None:
            return subprocess.run([tool] + args + [src], check=True, capture_output=True).stdout
        dst = os.path.join(tmp, "out" + out_suffix)
        subprocess.run([tool, src] + args + [dst], check=True, capture_output=True)
        with open(dst, "rb") as f:
            return f.read()


def jpeg_frame_at(jpeg):
    i = 2
    while i + 9 < len(jpeg):
        if jpeg[i] == 0xFF and jpeg[i + 1] in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA):
            return i
        i += 1
    raise SystemExit("no frame header")


def with_size(jpeg, w, h):
    b = bytearray(jpeg)
    at = jpeg_frame_at(b)
    b[at + 5:at + 9] = struct.pack(">HH", h, w)
    return bytes(b)


def with_repeated_scan(jpeg, count):
    """The second scan (and the table before it) sent `count` more times."""
    sos = jpeg.index(b"\xff\xda", jpeg.index(b"\xff\xda") + 2)
    start = sos
    table = jpeg.rfind(b"\xff\xc4", 0, sos)
    if table >= 0 and table + 2 + struct.unpack(">H", jpeg[table + 2:table + 4])[0] == sos:
        start = table
    end = sos + 2 + struct.unpack(">H", jpeg[sos + 2:sos + 4])[0]
    while end + 1 < len(jpeg) and not (jpeg[end] == 0xFF and jpeg[end + 1] != 0 and not 0xD0 <= jpeg[end + 1] <= 0xD7):
        end += 1
    return jpeg[:-2] + jpeg[start:end] * count + b"\xff\xd9"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, rows, colour_type=2, depth=8):
    head = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, 0))
    return head + png_chunk(b"IDAT", zlib.compress(rows, 9)) + png_chunk(b"IEND", b"")


def bmp_header(file_size, offset, w, h, planes, bpp, compression, image_size, colours=0):
    return (b"BM" + struct.pack("<IHHI", file_size, 0, 0, offset)
            + struct.pack("<IiiHHIIiiII", 40, w, h, planes, bpp, compression, image_size, 2835, 2835, colours, 0))


photo_ppm = ppm(40, 30, photo)
small_ppm = ppm(64, 48, photo)

# Good files of each format.
baseline = run("cjpeg", ["-quality", "80"], photo_ppm)
write("good_baseline.jpg", baseline)
write("good_progressive.jpg", run("cjpeg", ["-progressive"], photo_ppm))
write("good_arithmetic.jpg", run("cjpeg", ["-arithmetic"], photo_ppm))
write("good_arithmetic_progressive.jpg", run("cjpeg", ["-arithmetic", "-progressive"], photo_ppm))
write("good_restart.jpg", run("cjpeg", ["-restart", "1", "-sample", "1x1"], photo_ppm))
write("good_cmyk.jpg", run(CONVERT, ["-colorspace", "CMYK", "-quality", "80"], photo_ppm, out_suffix=".jpg"))
rgb_rows = b"".join(b"\0" + b"".join(bytes(photo(x, y)) for x in range(40)) for y in range(30))
write("good.png", png(40, 30, rgb_rows))
write("good.gif", run(CONVERT, [], photo_ppm, out_suffix=".gif"))
write("good24.bmp", run(CONVERT, ["-type", "truecolor"], photo_ppm, out_suffix=".bmp"))
write("good_rle8.bmp", run(CONVERT, ["-colors", "16", "-compress", "RLE"], photo_ppm, out_suffix=".bmp"))

# TGA files are written here by the format's own rules (ImageMagick 6 marks
# the rows it writes top first as bottom first), with the pictures they
# hold beside them for the tests to compare with.
write("photo.ppm", photo_ppm)
grey_pixel = lambda x, y: (x * 6 + y * 2) % 256
write("photo_grey.pgm", b"P5\n40 30\n255\n" + bytes(grey_pixel(x, y) for y in range(30) for x in range(40)))
palette = [((i * 37) % 256, (i * 91) % 256, (i * 53) % 256) for i in range(16)]
mapped_index = lambda x, y: (x // 5 + y // 3) % 16
write("mapped.ppm", ppm(40, 30, lambda x, y: palette[mapped_index(x, y)]))


def tga(kind, bits, descriptor, rows, colour_map=b"", map_bits=0, map_length=0, footer=False):
    head = struct.pack("<BBBHHBHHHHBB", 0, 1 if colour_map else 0, kind, 0, map_length, map_bits, 0, 0, 40, 30,
                       bits, descriptor)
    tail = b"\0" * 8 + b"TRUEVISION-XFILE.\0" if footer else b""
    return head + colour_map + rows + tail


def tga_rows(pixel, top_first):
    order = range(30) if top_first else range(29, -1, -1)
    return [b"".join(pixel(x, y) for x in range(40)) for y in order]


def bgr(x, y):
    r, g, b = photo(x, y)
    return bytes([b, g, r])


def rle(row_list, size):
    # Runs of equal pixels as run packets, the rest as raw packets; packets
    # run on across rows, as the format allows.
    data = b"".join(row_list)
    pixels = [data[i:i + size] for i in range(0, len(data), size)]
    out = bytearray()
    i = 0
    while i < len(pixels):
        j = i
        while j + 1 < len(pixels) and j + 1 - i < 128 and pixels[j + 1] == pixels[i]:
            j += 1
        if j > i:
            out += bytes([0x80 | (j - i)]) + pixels[i]
            i = j + 1
            continue
        j = i
        while j + 1 < len(pixels) and j + 1 - i < 128 and pixels[j + 1] != pixels[j]:
            j += 1
        out += bytes([j - i]) + b"".join(pixels[i:j + 1])
        i = j + 1
    return bytes(out)


# 24-bit true colour, bottom row first, no footer: Qt's plug-in reads none
# without the version-2 footer.
write("good24.tga", tga(2, 24, 0, b"".join(tga_rows(bgr, False))))
# 32-bit true colour with 8 alpha bits, run-length coded, top row first,
# with the footer; the picture's left half is one colour, for long runs.
flat_left = lambda x, y: bytes([40, 80, 160, 255]) if x < 20 else bgr(x, y) + b"\xff"
write("good_rle.tga", tga(10, 32, 0x28, rle(tga_rows(flat_left, True), 4), footer=True))
write("rle_left.ppm", ppm(40, 30, lambda x, y: (160, 80, 40) if x < 20 else photo(x, y)))
# 8-bit grey, top row first.
write("good_grey.tga", tga(3, 8, 0x20, b"".join(tga_rows(lambda x, y: bytes([grey_pixel(x, y)]), True))))
# Colour-mapped: 8-bit indices into 16 colours of 24 bits, bottom row first.
colour_map = b"".join(bytes([b, g, r]) for r, g, b in palette)
write("good_mapped.tga", tga(1, 8, 0, b"".join(tga_rows(lambda x, y: bytes([mapped_index(x, y)]), False)),
                             colour_map, 24, 16))

# An arithmetic-coded picture whose last 432 rows are one flat white: the
# encoder ends its data where the white begins, and the decoder makes the
# rest from nothing, as the format allows.
tail = ppm(64, 480, lambda x, y: photo(x, y) if y < 48 else (255, 255, 255))
write("good_arithmetic_flat_tail.jpg", run("cjpeg", ["-arithmetic"], tail))

# Cut short: the data end before the picture does (the run-length TGA
# before its footer, which would otherwise be read as pixels).
with open(os.path.join(here, "good_rle.tga"), "rb") as f:
    data = f.read()
write("cut_rle.tga", data[: len(data) // 2])
for name in ("good.gif", "good24.bmp", "good_rle8.bmp", "good24.tga", "good.png", "good_baseline.jpg"):
    with open(os.path.join(here, name), "rb") as f:
        data = f.read()
    write("cut" + name[len("good"):], data[: len(data) // 2])

# A GIF whose blocks are whole but whose picture data stops after 10 rows:
# the LZW stream ends (end code) before the 40 x 30 pixels are made.
def gif_with_height(gif, h):
    b = bytearray(gif)
    b[8:10] = struct.pack("<H", h)
    at = 13 + (3 << ((b[10] & 7) + 1) if b[10] & 0x80 else 0)
    while b[at] == 0x21:  # extensions: label, then sub-blocks
        at += 2
        while b[at]:
            at += b[at] + 1
        at += 1
    assert b[at] == 0x2C
    b[at + 7:at + 9] = struct.pack("<H", h)
    return bytes(b)


write("short_rows.gif", gif_with_height(run(CONVERT, [], ppm(40, 10, photo), out_suffix=".gif"), 30))

# Arithmetic-coded 64 x 48 picture that declares 480 rows: the data end at
# row 48 and the rest would be made up.
write("arithmetic_cut.jpg", with_size(run("cjpeg", ["-arithmetic"], small_ppm), 64, 480))
# The same, Huffman-coded: the library warns of it.
write("huffman_cut.jpg", with_size(run("cjpeg", [], small_ppm), 64, 480))

# Costly: a few bytes declaring a gigapixel's work.
tiny = ppm(16, 16, photo)
write("arithmetic_progressive_16384.jpg",
      with_size(run("cjpeg", ["-arithmetic", "-progressive", "-quality", "50"], tiny), 16384, 16384))
write("cmyk_16384.jpg", with_size(run(CONVERT, ["-colorspace", "CMYK", "-quality", "50"], tiny, out_suffix=".jpg"),
                                  16384, 16384))
scans = with_repeated_scan(run("cjpeg", ["-arithmetic", "-progressive"], tiny), 500)
write("arithmetic_500_scans.jpg", with_size(scans, 8192, 8192))
# Within the pixels its bytes may declare, but 500 passes over them.
write("arithmetic_500_scans_2048.jpg", with_size(scans, 2048, 2048))

# A PNG whose text chunk declares 1.95 GB, in 74 bytes.
ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
text = struct.pack(">I", 0x74000000) + b"tEXt" + b"Comment\0" + b"x" * 25
write("png_huge_text.png", b"\x89PNG\r\n\x1a\n" + ihdr + text)
# The same PNG as the one picture of an icon file, which Qt's reader hands
# to its PNG reader.
with open(os.path.join(here, "png_huge_text.png"), "rb") as f:
    huge_text = f.read()
write("icon_huge_text.ico", struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32, len(huge_text), 22)
      + huge_text)
# A PNG declaring 16384 x 16384 grey pixels from 30 bytes of data.
write("png_16384.png", png(16384, 16384, b"\0" * 100))

# A 98-byte bit-field BMP whose red mask is 0xFFFFFFFF (all 32 bits) and
# whose plane count is 0, so that Qt's reader refuses it and the program's
# own reads it.
pixels = struct.pack("<8I", *([0x80402010] * 8))
masks = struct.pack("<3I", 0xFFFFFFFF, 0x0000FF00, 0x000000FF)
write("bmp_full_mask.bmp", bmp_header(98, 66, 4, 2, 0, 32, 3, len(pixels)) + masks + pixels)
# An 8-bit run-length BMP of 16384 x 16384 pixels in 330 bytes: moves down
# the picture, then the end of the bitmap.
rle = b"\x00\x02\x00\xff" * 64 + b"\x00\x01"
palette = b"\0\0\0\0" + b"\xff\xff\xff\0"
write("bmp_rle_16384.bmp", bmp_header(54 + 8 + len(rle), 62, 16384, 16384, 1, 8, 1, len(rle), 2) + palette + rle)
