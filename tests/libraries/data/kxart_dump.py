#!/usr/bin/env python3
"""Reads an art library file with struct alone and prints what it holds as
JSON: header, index records (the width and height also as the hex of their
8 bytes), whether the data area is contiguous from offset 8, and the start
of each graphic's uncompressed shape list."""
import json
import struct
import sys
import zlib

data = open(sys.argv[1], 'rb').read()
index_offset, count = struct.unpack_from('>ii', data, 0)
out = {'size': len(data), 'indexOffset': index_offset, 'count': count, 'entries': []}
expected = 8
contiguous = True
for i in range(count):
    base = index_offset + 136 * i
    raw = data[base:base + 104]
    units = [raw[j:j + 2] for j in range(0, 104, 2)]
    name_bytes = b''
    for u in units:
        if u == b'\0\0':
            break
        name_bytes += u
    toff, tsize, doff, dsize, w, h = struct.unpack_from('>iiiidd', data, base + 104)
    if toff != expected or doff != toff + tsize:
        contiguous = False
    expected = doff + dsize
    blob = data[doff:doff + dsize]
    declared = struct.unpack_from('>I', blob, 0)[0]
    xml = zlib.decompress(blob[4:])
    out['entries'].append({
        'name': name_bytes.decode('utf-16-be'), 'terminated': len(name_bytes) < 104,
        'thumbnailOffset': toff, 'thumbnailSize': tsize, 'dataOffset': doff, 'dataSize': dsize,
        'width': w, 'height': h,
        'widthHex': data[base + 120:base + 128].hex(), 'heightHex': data[base + 128:base + 136].hex(),
        'pngSignature': data[toff:toff + 8] == b'\x89PNG\r\n\x1a\n',
        'declaredLength': declared, 'xmlLength': len(xml), 'xmlStart': xml[:120].decode('utf-8', 'replace'),
    })
out['contiguous'] = contiguous and expected == index_offset
out['indexEndsFile'] = index_offset + 136 * count == len(data)
print(json.dumps(out))
