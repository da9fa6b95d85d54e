#!/usr/bin/env python3
"""Writes the malformed bundles the bundle import is checked against.

Run as: python3 make_bad_bundles.py OUTPUT_FOLDER
Each bundle is made with zipfile (and struct where a header must lie); none
of them comes from the program's own writer.
"""
import io
import json
import os
import struct
import sys
import zipfile
import zlib

LIBRARY = b'<?xml version="1.0" encoding="UTF-8"?>\n<KestreluxLibrary DisplayName="Evil">\n</KestreluxLibrary>\n'


def manifest(entries, kestrelux="1.7.03", bundle="1.0"):
    return json.dumps({"KestreluxSoftware": {"version": {"Bundle": bundle, "Kestrelux": kestrelux},
                                             "manifest": entries, "guid": "abcdefghij"}}, indent=4).encode()


def cutlib(member, source, size):
    return {"action": "import-cutlib", "group": "Material Libraries", "name": member, "filename": member,
            "source": source, "icon": "filetype:material-library", "size": size}


def write(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)


def png(width, height):
    """A white greyscale PNG of any size, written row by row."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    comp = zlib.compressobj(9)
    row = b"\x00" + b"\xff" * ((width + 7) // 8)
    body = b"".join(comp.compress(row) for _ in range(height)) + comp.flush()
    header = struct.pack(">IIBBBBB", width, height, 1, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b"")


def liar(path, declared, actual):
    """One library member whose headers say `declared` bytes while it inflates
    to `actual` bytes (zeros)."""
    comp = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = b"\0" * (1 << 20)
    parts = [comp.compress(chunk) for _ in range(actual >> 20)]
    data = b"".join(parts) + comp.flush()
    crc = 0
    for _ in range(actual >> 20):
        crc = zlib.crc32(chunk, crc)
    name = b"liar.ckx"
    man = manifest([cutlib("liar.ckx", "liar.ckx", declared)])
    out = io.BytesIO()
    entries = []

    def local(fname, payload, method, crc32, csize, usize):
        offset = out.tell()
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, method, 0, 0x21, crc32, csize, usize, len(fname), 0))
        out.write(fname)
        out.write(payload)
        entries.append((fname, method, crc32, csize, usize, offset))

    local(name, data, 8, crc & 0xffffffff, len(data), declared)
    mdata = zlib.compressobj(9, zlib.DEFLATED, -15)
    mcomp = mdata.compress(man) + mdata.flush()
    local(b"KestreluxSoftware.json", mcomp, 8, zlib.crc32(man) & 0xffffffff, len(mcomp), len(man))
    cd = out.tell()
    for fname, method, crc32, csize, usize, offset in entries:
        out.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, method, 0, 0x21, crc32, csize, usize,
                              len(fname), 0, 0, 0, 0, 0, offset))
        out.write(fname)
    end = out.tell()
    out.write(struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), end - cd, cd, 0))
    with open(path, "wb") as f:
        f.write(out.getvalue())


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)
    # Names that lead out of the documents folder.
    sources = ["../../x.ckx", "/tmp/x.ckx", "C:\\x.ckx", "a/b.ckx", "..", "bad\x01name.ckx"]
    entries = [cutlib("m%d.ckx" % i, s, len(LIBRARY)) for i, s in enumerate(sources)]
    write(p("traversal.kxzip"), [("m%d.ckx" % i, LIBRARY) for i in range(len(sources))] + [("KestreluxSoftware.json", manifest(entries))])
    # A correction file name that leads out of CorFiles.
    device = {"DeviceList": [{"Name": "GRBL", "DisplayName": "Evil", "GUID": "{evil}",
                              "Settings": {"CorrectionFile": "../../../evil.cor", "CorrectionData": "QUJD"}}]}
    write(p("corpath.kxzip"), [("evil.kxdev", json.dumps(device)),
                               ("KestreluxSoftware.json", manifest([{"action": "import-device", "group": "Devices",
                                                                    "name": "Evil", "filename": "evil.kxdev",
                                                                    "source": "evil.kxdev", "size": 10}]))])
    liar(p("liar.kxzip"), 10240, 200 << 20)
    # A settings member over its 1 MiB limit.
    settings = json.dumps({"Pad": "x" * (2 << 20)}).encode()
    write(p("bigsettings.kxzip"), [("settings.kxprefs", settings),
                                   ("KestreluxSoftware.json", manifest([{"action": "import-settings", "group": "Application",
                                                                        "name": "Settings", "filename": "settings.kxprefs",
                                                                        "source": "settings.kxprefs", "size": 1}]))])
    write(p("bigmanifest.kxzip"), [("KestreluxSoftware.json", manifest([{"pad": "y" * (1 << 20)}]))])
    write(p("notjson.kxzip"), [("KestreluxSoftware.json", b"this is not json {")])
    write(p("notobject.kxzip"), [("KestreluxSoftware.json", b"[1, 2, 3]")])
    for i, version in enumerate(["1.5.9", "0.0.1", "1.7", "1..7.03"]):
        write(p("version%d.kxzip" % i), [("KestreluxSoftware.json", manifest([], kestrelux=version))])
    write(p("format11.kxzip"), [("KestreluxSoftware.json", manifest([], bundle="1.1"))])
    import base64
    huge = base64.b64encode(png(30000, 30000)).decode()
    vendor = {"vendor_name": "Evil", "vendor_about": "<b>bold</b>", "vendor_url": "file:///etc/passwd",
              "support_url": "javascript:alert(1)", "support_email": "a@b.c", "banner_png": huge, "device_png": huge}
    device = {"DeviceList": [{"Name": "GRBL", "DisplayName": "Big icon", "GUID": "{bigicon}",
                              "Settings": {"DeviceIcon": huge}}]}
    write(p("hugepng.kxvendor"), [("big.kxdev", json.dumps(device)), ("vendor.json", json.dumps(vendor)),
                                  ("KestreluxSoftware.json", manifest([{"action": "import-device", "group": "Devices",
                                                                       "name": "Big icon", "filename": "big.kxdev",
                                                                       "source": "big.kxdev", "size": 10}]))])
    good = io.BytesIO()
    with zipfile.ZipFile(good, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("lib.ckx", LIBRARY)
        z.writestr("KestreluxSoftware.json", manifest([cutlib("lib.ckx", "lib.ckx", len(LIBRARY))]))
    whole = good.getvalue()
    with open(p("truncated.kxzip"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    with open(p("notzip.kxzip"), "wb") as f:
        f.write(b"just some text, not an archive\n")


if __name__ == "__main__":
    main(sys.argv[1])
