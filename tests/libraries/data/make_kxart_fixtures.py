#!/usr/bin/env python3
"""Writes the art library fixtures of the library tests (kxart/), byte by
byte with struct, independently of the program's writer. Run it from this
folder; the files are checked in."""
import struct
import zlib

HEADER = struct.Struct('>ii')
RECORD_TAIL = struct.Struct('>iiiidd')


def name_units(name):
    units = name.encode('utf-16-be')[:104]
    return units + b'\0' * (104 - len(units))


def record(name, toff, tsize, doff, dsize, w, h):
    return name_units(name) + RECORD_TAIL.pack(toff, tsize, doff, dsize, w, h)


def png(width, height, grey):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes([grey]) * width for _ in range(height))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def drawing_png(size):
    """A grey picture of the graphic's outlines: a rectangle and a circle."""
    def ink(x, y):
        s = size / 20.0
        rx0, ry0, rx1, ry1 = 1 * s, 7 * s, 11 * s, 13 * s
        on_rect = ((abs(x - rx0) < 1 or abs(x - rx1) < 1) and ry0 <= y <= ry1) or \
                  ((abs(y - ry0) < 1 or abs(y - ry1) < 1) and rx0 <= x <= rx1)
        cx, cy, r = 16 * s, 10 * s, 3 * s
        on_circle = abs(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r) < 1
        return 0 if (on_rect or on_circle) else 255

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(ink(x, y) for x in range(size)) for y in range(size))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def shape_list(text):
    xml = text.encode('utf-8')
    return struct.pack('>I', len(xml)) + zlib.compress(xml)


def library(graphics, extra=b''):
    """graphics: list of (name, thumbnail bytes, data bytes, w, h)."""
    body = b''
    records = b''
    d = 8
    for name, thumb, data, w, h in graphics:
        body += thumb + data
        records += record(name, d, len(thumb), d + len(thumb), len(data), w, h)
        d += len(thumb) + len(data)
    return HEADER.pack(d, len(graphics)) + body + records + extra


def write(name, data):
    with open('kxart/' + name, 'wb') as f:
        f.write(data)


XML = ('<?xml version="1.0" encoding="UTF-8"?>\n<KestreluxShapes FormatVersion="1">\n'
       '    <Shape Type="Rect" W="10" H="5" Cr="0">\n        <XForm>1 0 0 1 5 2.5</XForm>\n    </Shape>\n'
       '    <Shape Type="Ellipse" Rx="2.5" Ry="2.5">\n        <XForm>1 0 0 1 15 2.5</XForm>\n    </Shape>\n'
       '</KestreluxShapes>\n')

write('empty.kxart', HEADER.pack(8, 0))
write('two.kxart', library([('Star2', drawing_png(64), shape_list(XML), 12.5, 40.0),
                            ('Star10', drawing_png(64), shape_list(XML), 25.4, 10.0)]))
write('short.kxart', b'\0\0\0\x08\0')
write('hugecount.kxart', HEADER.pack(8, 0x7fffffff))
write('negativeindex.kxart', HEADER.pack(-8, 0))
good = library([('Logo', png(2, 2, 9), shape_list(XML), 1.0, 1.0)])
write('notend.kxart', good + b'trailing bytes')
# The index says the picture runs past the data area.
write('pastend.kxart', HEADER.pack(20, 1) + b'x' * 12 + record('Logo', 8, 400, 8, 4, 1.0, 1.0))
write('negativesize.kxart', HEADER.pack(20, 1) + b'x' * 12 + record('Logo', 8, -5, 8, 4, 1.0, 1.0))
write('intoheader.kxart', HEADER.pack(20, 1) + b'x' * 12 + record('Logo', 0, 4, 8, 4, 1.0, 1.0))
write('duplicates.kxart', library([('Logo', png(2, 2, 9), shape_list(XML), 1.0, 1.0),
                                   ('logo', png(2, 2, 99), shape_list(XML), 2.0, 2.0)]))
# A shape list that declares 4 GiB - 1 uncompressed.
bomb = struct.pack('>I', 0xffffffff) + zlib.compress(b'<' * 1000)
write('bomb.kxart', library([('Bomb', png(2, 2, 9), bomb, 1.0, 1.0)]))
# A picture that is no picture: the panel shows the ban sign.
write('badthumb.kxart', library([('Odd', b'not a png', shape_list(XML), 3.0, 4.0)]))


def png_header_only(width, height):
    """A PNG whose header declares width x height grey pixels, followed by a
    few compressed rows: a few hundred bytes standing for gigabytes."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    rows = b''.join(b'\0' + b'\x80' * width for _ in range(4))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


# A thumbnail declaring 20000 x 20000 pixels (1.6 GB decoded) beside a
# thumbnail of an ordinary size.
write('hugethumb.kxart', library([('Huge', png_header_only(20000, 20000), shape_list(XML), 5.0, 5.0),
                                  ('Small', png(2, 2, 9), shape_list(XML), 1.0, 1.0)]))
# A shape list declaring 100 bytes whose stream makes 1 MiB: about 1 KB.
shapebomb = struct.pack('>I', 100) + zlib.compress(b'<' * (1 << 20), 9)
write('shapebomb.kxart', library([('Bomb', png(2, 2, 9), shapebomb, 1.0, 1.0)]))
