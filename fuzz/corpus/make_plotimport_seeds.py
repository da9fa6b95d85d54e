#!/usr/bin/env python3
"""Writes the seeds of fuzz_plotimport: every fixture of the HPGL, G-code,
Ruida job and SignCut Pro readers behind its selector byte (0 HPGL, 1 G-code,
2 Ruida job, 3 SignCut Pro; the fuzz target takes the value modulo 4) that
fits the target's 4 KiB, and a few hand-made inputs. Run from anywhere; it rewrites corpus/plotimport."""

import glob
import os

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.normpath(os.path.join(here, "..", ".."))
out = os.path.join(here, "plotimport")
os.makedirs(out, exist_ok=True)
for old in glob.glob(os.path.join(out, "*")):
    os.remove(old)

sources = [
    (0, "tests/translators/data/hpgl/*.plt"),
    (1, "tests/translators/data/gcode/*.nc"),
    (2, "tests/dsp/data/*.rd"),
    (3, "tests/translators/data/scpro/*.scpro2"),
]


def stored(plain, key=0x88):
    """Plain job bytes as the controller stores them: bits 0 and 7
    exchanged, XOR the key, plus one."""
    out = bytearray()
    for b in plain:
        swapped = (b & 0x7E) | ((b >> 7) & 1) | ((b & 1) << 7)
        out.append(((swapped ^ key) + 1) & 0xFF)
    return bytes(out)


for selector, pattern in sources:
    for path in sorted(glob.glob(os.path.join(top, pattern))):
        with open(path, "rb") as f:
            data = f.read()
        # The writer's goldens are plain; stored files start scrambled.
        if selector == 2 and data[:1] == b"\xd8":
            data = stored(data)
        # The target takes at most 4 KiB; larger fixtures are read by their
        # readers' own tests.
        if 1 + len(data) > 4096:
            continue
        name = "%d_%s" % (selector, os.path.basename(path))
        with open(os.path.join(out, name), "wb") as f:
            f.write(bytes([selector]) + data)

# Hand-made: arcs and pens with the mirror and 1000-unit bits set, a G-code
# file with arcs and power lists, and a plain (unscrambled) job file.
hand = {
    "0_arcs_mirrored": bytes([0x70]) + b"IN;SP2;PU40,0;AA0,0,90;AA0,0,-720;PD;PA80,80;PU;SP;PUPA0,0;PDPA1,1;",
    "1_arcs_powers": bytes([0x31]) + b"; Marlin\nG21\nM106 S1\nG1 X10 S1:0:1\nG2 X0 Y-10 I-10 J0\nG3 X0 Y10 R-10\nG91 G1 X1\n",
    "2_plain_commands": bytes([2]) + bytes.fromhex("d800ca06017f7f7f7f7fca0201880000004e1000000001 1c20a9007f0001aa7f7fab0001"),
    "3_scaled": bytes([0x23]) + b'<SignCut Version="1"><Image><Scale x="0.5" y="2"/><Paths><Path><Nodes>'
    b'<Node status="0" point="0;0"/><Node status="0" point="1;1" bez1="0;1" bez2="1;0"/></Nodes></Path></Paths></Image></SignCut>',
}
for name, data in hand.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
