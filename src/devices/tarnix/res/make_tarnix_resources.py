#!/usr/bin/env python3
"""Makes the Tarnix wizards' compiled-in files: the focus calibration card
(G-code, CR LF) and the line-art pictures of the wizard pages.

    python3 make_tarnix_resources.py      # in this folder; needs rsvg-convert
                                          # (librsvg2-bin) and ImageMagick's
                                          # /usr/bin/convert for the JPEG files
"""
import subprocess

# ---- the calibration card --------------------------------------------------
# Single-stroke digits in a 2 x 3.5 mm box: polylines of (x, y) from the
# lower left corner.
W, H = 2.0, 3.5
DIGITS = {
    '0': [[(0, 0), (W, 0), (W, H), (0, H), (0, 0)]],
    '1': [[(W / 2, 0), (W / 2, H)]],
    '2': [[(0, H), (W, H), (W, H / 2), (0, H / 2), (0, 0), (W, 0)]],
    '3': [[(0, H), (W, H), (W, 0), (0, 0)], [(0, H / 2), (W, H / 2)]],
    '4': [[(0, H), (0, H / 2), (W, H / 2)], [(W, H), (W, 0)]],
    '5': [[(W, H), (0, H), (0, H / 2), (W, H / 2), (W, 0), (0, 0)]],
    '6': [[(W, H), (0, H), (0, 0), (W, 0), (W, H / 2), (0, H / 2)]],
    '7': [[(0, H), (W, H), (W, 0)]],
    '8': [[(0, 0), (W, 0), (W, H), (0, H), (0, 0)], [(0, H / 2), (W, H / 2)]],
    '9': [[(W, H / 2), (0, H / 2), (0, H), (W, H), (W, 0), (0, 0)]],
    '-': [[(0, H / 2), (W * 0.8, H / 2)]],
}


def num(v):
    t = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if t in ('-0', '') else t


def card():
    out = ['; Tarnix 2 focus calibration card', '; ramp line and seventeen lines at known head heights',
           'G00 G17 G40 G21 G54', 'G90', 'G4 P1', 'M3',
           'G0 X218 Y136 Z0', 'G1 X282 Z16 F1000 S.80']
    for k in range(17):
        x = 218 + 4 * k
        top = 157 if k == 10 else 155
        out.append('G0 X%d Y%d Z%d' % (x, 140 if k % 2 == 0 else top, k))
        out.append('G1 Y%d' % (top if k % 2 == 0 else 140))
    for k in range(17):
        label = str(k - 10)
        x0 = 218 + 4 * k - len(label) * (W + 0.5) / 2
        y0 = 166 if k % 2 == 0 else 159
        for i, ch in enumerate(label):
            for stroke in DIGITS[ch]:
                sx, sy = stroke[0]
                out.append('G0 X%s Y%s Z%d' % (num(x0 + i * (W + 0.5) + sx), num(y0 + sy), k))
                for px, py in stroke[1:]:
                    out.append('G1 X%s Y%s' % (num(x0 + i * (W + 0.5) + px), num(y0 + py)))
    out += ['G1 S0', 'M5', 'M2', 'G21', 'G0 Z50', 'G0 X0 Y300',
            'M911 G4P0.5', 'M912 G4P0.1', 'M911 G4P0.1', 'M912 G4P0.05', 'M911 G4P0.1', 'M912', 'M2']
    return '\r\n'.join(out) + '\r\n'


with open('tarnix2-calibration.gc', 'w', newline='') as f:
    f.write(card())

# ---- the pictures ------------------------------------------------------------
PICTURES = {
    'Calibration_Lineart_01.png': 'USB',
    'Calibration_Lineart_02.png': 'nozzle',
    'Calibration_Lineart_03.png': 'card',
    'Calibration_Lineart_04.png': 'enable',
    'Calibration_Lineart_05.png': 'lines',
    'Calibration_Lineart_06.png': 'nozzle',
    '000_Title.png': 'lens',
    '002_Step_02.jpg': 'screw', '003_Step_03.jpg': 'raise', '004_Step_04.jpg': 'tissue',
    '005_Step_05.jpg': 'lens', '006_Step_06.jpg': 'lens', '007_Step_07.jpg': 'wipe',
    '008_Step_08.jpg': 'lens', '009_Step_09.jpg': 'nozzle', '010_Step_10.jpg': 'lower',
    '011_Step_11.jpg': 'screw',
    't2_cleanG2_1.jpg': 'nozzle', 't2_cleanG2_2.jpg': 'lens', 't2_cleanG2_3.jpg': 'wipe',
    't2_cleanG2_5.jpg': 'screw',
    'wizard_background.png': None,
}

INK = '#3c4650'
ACCENT = '#3daee9'


def detail(kind):
    """The part of the machine a page is about, drawn under the head."""
    if kind == 'USB':
        return ('<path d="M560 250 h80 v-40 h40" fill="none" stroke="%s" stroke-width="6"/>'
                '<rect x="680" y="195" width="30" height="30" fill="%s"/>' % (ACCENT, ACCENT))
    if kind in ('nozzle', 'screw'):
        return '<circle cx="372" cy="%d" r="14" fill="%s"/>' % (230 if kind == 'nozzle' else 150, ACCENT)
    if kind == 'card':
        return '<rect x="300" y="262" width="150" height="60" fill="white" stroke="%s" stroke-width="4"/>' % ACCENT
    if kind == 'enable':
        return '<circle cx="620" cy="80" r="18" fill="#da4453"/>'
    if kind == 'lines':
        return ''.join('<line x1="%d" y1="260" x2="%d" y2="310" stroke="%s" stroke-width="%d"/>'
                       % (300 + 9 * k, 300 + 9 * k, ACCENT, 1 + abs(k - 8) // 2) for k in range(17))
    if kind in ('raise', 'lower'):
        d = 'M372 60 l-20 30 h40 z' if kind == 'raise' else 'M372 320 l-20 -30 h40 z'
        return '<path d="%s" fill="%s"/>' % (d, ACCENT)
    if kind in ('lens', 'tissue', 'wipe'):
        return '<ellipse cx="372" cy="240" rx="60" ry="16" fill="none" stroke="%s" stroke-width="6"/>' % ACCENT
    return ''


def svg(kind):
    if kind is None:
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="160" height="560">'
                '<rect width="160" height="560" fill="#eef3f7"/>'
                '<path d="M0 420 Q80 380 160 430 V560 H0 Z" fill="#dbe6ee"/></svg>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="745" height="365">'
            '<rect width="745" height="365" fill="white"/>'
            '<rect x="60" y="40" width="625" height="290" rx="18" fill="none" stroke="%s" stroke-width="6"/>'
            '<rect x="80" y="250" width="585" height="60" fill="none" stroke="%s" stroke-width="3"/>'
            '<rect x="330" y="100" width="84" height="110" rx="8" fill="none" stroke="%s" stroke-width="6"/>'
            '<line x1="372" y1="210" x2="372" y2="226" stroke="%s" stroke-width="10"/>%s</svg>'
            % (INK, INK, INK, INK, detail(kind)))


for name, kind in PICTURES.items():
    with open('picture.svg', 'w') as f:
        f.write(svg(kind))
    png = name if name.endswith('.png') else 'picture.png'
    subprocess.run(['rsvg-convert', '-o', png, 'picture.svg'], check=True)
    if name.endswith('.jpg'):
        subprocess.run(['/usr/bin/convert', png, '-strip', '-quality', '80', name], check=True)
        subprocess.run(['rm', '-f', png], check=True)
    subprocess.run(['rm', '-f', 'picture.svg'], check=True)
