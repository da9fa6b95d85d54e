#!/usr/bin/env python3
"""Writes the crafted files that each stand for gigabytes or billions of
shapes in a few kilobytes: a PDF content stream and Illustrator bodies (zlib
and zstd) that inflate far past their bounds, a DXF whose nested inserts
would make 10^8 lines, and an ordinary drawing of nested blocks. The reader
tests read them, and the aiimport and dxfimport fuzz targets take them as
seeds. Run from this folder; needs the zstd program."""
import subprocess
import zlib


def write(name, data):
    with open(name, 'wb') as f:
        f.write(data)


def pdf(bodies):
    out = b'%PDF-1.4\n'
    for i, b in enumerate(bodies):
        out += b'%d 0 obj\n' % (i + 1) + b + b'\nendobj\n'
    return out + b'trailer\n<< /Root 1 0 R >>\nstartxref\n0\n%%EOF\n'


def stream(data, extra=b''):
    return b'<< /Length %d ' % len(data) + extra + b' >>\nstream\n' + data + b'\nendstream'


# The page's one content stream: 8 MiB of spaces in 8 KB, more than a
# thousand times its size. The Illustrator bodies likewise, and 64 MiB in
# 2 KB of zstd.
write('pdf_stream_bomb.pdf', pdf([b'<< /Type /Catalog /Pages 2 0 R >>',
                                  b'<< /Type /Pages /Count 1 /Kids [3 0 R] >>',
                                  b'<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>',
                                  stream(zlib.compress(b' ' * (8 << 20), 9), b'/Filter /FlateDecode')]))
head = b'%!PS-Adobe-3.0\n%AI5_FileFormat 12.0\n%%EndComments\n'
write('ai_zlib_bomb.ai', head + b'%AI12_CompressedData' + zlib.compress(b' ' * (8 << 20), 9))
zstd = subprocess.run(['zstd', '-19', '-c', '-q'], input=b' ' * (64 << 20), stdout=subprocess.PIPE,
                      check=True).stdout
write('ai_zstd_bomb.ai', head.replace(b'12.0', b'24.0') + b'%AI24_ZStandard_Data' + zstd)


def dxf(pairs):
    return b''.join(b'%d\n%s\n' % (code, value) for code, value in pairs)


def block(name, body):
    return dxf([(0, b'BLOCK'), (2, name), (10, b'0'), (20, b'0')]) + body + dxf([(0, b'ENDBLK')])


def insert(name, x=0):
    return dxf([(0, b'INSERT'), (2, name), (10, b'%d' % x), (20, b'0')])


def line(x):
    return dxf([(0, b'LINE'), (10, b'%d' % x), (20, b'0'), (11, b'%d' % x), (21, b'1')])


def nested(levels, top, array=None):
    """L0 holds ten lines; each further level inserts the one below ten
    times; the drawing inserts the last level `top` times."""
    blocks = block(b'L0', b''.join(line(i) for i in range(10)))
    for level in range(1, levels):
        blocks += block(b'L%d' % level, b''.join(insert(b'L%d' % (level - 1), i * 10 ** level) for i in range(10)))
    entities = b''.join(insert(b'L%d' % (levels - 1), i * 10 ** levels) for i in range(top))
    if array:
        # One MINSERT: `array` columns and rows of the last level.
        entities += dxf([(0, b'INSERT'), (2, b'L%d' % (levels - 1)), (10, b'0'), (20, b'0'),
                         (70, b'%d' % array), (71, b'%d' % array), (44, b'1000000'), (45, b'1000000')])
    return (dxf([(0, b'SECTION'), (2, b'BLOCKS')]) + blocks + dxf([(0, b'ENDSEC')])
            + dxf([(0, b'SECTION'), (2, b'ENTITIES')]) + entities + dxf([(0, b'ENDSEC'), (0, b'EOF')]))


# 10^8 lines from 8 levels: refused before a copy is made.
write('dxf_insert_bomb.dxf', nested(8, 1))
# 1.1 million lines: eleven inserts in the drawing of a block of 10^5 lines
# (refused before the first is copied).
write('dxf_drawing_inserts_past_the_cap.dxf', nested(6, 11))
# 1.6 million lines: one array insert of 4 x 4 copies of a block of 10^5
# lines (refused before the first copy).
write('dxf_array_insert_past_the_cap.dxf', nested(6, 0, array=4))
# 10,000 lines through three levels of blocks: read.
write('dxf_nested_blocks.dxf', nested(3, 10))
