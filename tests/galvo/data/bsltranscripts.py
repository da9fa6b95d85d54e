#!/usr/bin/python3
"""Writes the golden call transcripts of the marking-card job builder for
the plan fixtures of tests/galvo/bslbuild_test.cpp, worked out from the
rules of the job list independently of the program (plain Python, with the
design's single-precision coordinates rounded as the document keeps them).

usage: bsltranscripts.py   (writes bsl_*.txt beside this script)"""
import math
import os
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def num(v):
    return '%.3f' % v


CENTRE = 50.0  # half the 100 mm field, on both axes

PREPARE = [
    'set_scanahead_params 100.000 0 0 0 0.000 0.000 0.000',
    'set_manual_correction_params 100.000 100.000 1.000 1.000 1.000 1.000 1.000 1.000',
    'set_laser_control 1',
    'set_laser_mode 2 0',
    'set_jump_speed 4000.000',
    'set_mark_speed 4000.000',
    'home_position 0.000 0.000',
    'set_start_list 1',
    'jump_abs 0.000 0.000',
    'enable_laser',
]
# 50 % at 20 kHz on a fiber source, 100 mm/s, the device's timings.
LAYER = [
    'set_jump_speed 4000.000',
    'set_delay_mode 1 200 400 10.000',
    'set_scanner_delays 100 100',
    'set_laser_delays 100 100',
    'set_mark_speed 100.000',
    'set_laser_power 50',
    'set_laser_pulses 50 25 200',
]
END = ['disable_laser', 'jump_abs 0.000 0.000', 'get_input_pointer', 'set_end_of_list']


def point(name, x, y):
    return '%s %s %s' % (name, num(f32(x) - CENTRE), num(f32(y) - CENTRE))


def lines_of(points, closed):
    prims = [(i, i + 1) for i in range(len(points) - 1)]
    if closed:
        prims.append((len(points) - 1, 0))
    return prims


def marks(points, prims, first, last):
    out = []
    for a, b in prims[first:]:
        if a != last:
            out.append(point('jump_abs', *points[a]))
        out.append(point('mark_abs', *points[b]))
        last = b
    return out, last


def two_passes():
    out = []
    square = [(45, 45), (55, 45), (55, 55), (45, 55)]
    line = [(20, 20), (30, 20)]
    for pts, closed in ((square, True), (line, False)):
        last = None
        for _ in range(2):
            part, last = marks(pts, lines_of(pts, closed), 0, last)
            out += part
    return PREPARE + LAYER + out + END


def dots():
    pts = [(40, 50), (50, 50), (60, 50)]
    out = ['long_delay 1500']
    last = None
    for a, _ in lines_of(pts, False):
        if a != last:
            out.append(point('jump_abs', *pts[a]))
        out.append('laser_on_list 1')  # 0.004 ms is less than one 10 µs step
        last = a
    out.append('long_delay 2000')
    return PREPARE + LAYER + out + END


def wobble():
    r = 0.025
    m = 8
    out = []
    for i, along in enumerate((0.0, 0.4, 0.8)):
        px = f32(f32(50.0) + f32(along)) if along else 50.0
        for j in range(m + 1):
            t = 2 * math.pi * j / m
            x = f32(px + r * math.sin(t))
            y = f32(50.0 + r * math.cos(t))
            out.append(point('jump_abs' if i == 0 and j == 0 else 'mark_abs', x, y))
    return PREPARE + LAYER + out + END


def resume():
    zigzag = [(40 + i, 60 if i % 2 else 50) for i in range(8)]
    prims = lines_of(zigzag, False)
    out = []
    part, last = marks(zigzag, prims, 5, None)  # pass 1 from prim 5
    out += part
    part, last = marks(zigzag, prims, 0, last)  # pass 2 from prim 0
    out += part
    return PREPARE + LAYER + out + END


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, lines in (('bsl_two_passes.txt', two_passes()), ('bsl_dots.txt', dots()),
                        ('bsl_wobble.txt', wobble()), ('bsl_resume.txt', resume())):
        with open(os.path.join(here, name), 'w') as f:
            f.write('# made by bsltranscripts.py\n')
            f.write('\n'.join(lines) + '\n')


main()
