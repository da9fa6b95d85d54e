#!/usr/bin/env python3
"""Draws the lens wizard's guide pictures as SVG into this folder.

Run from this folder: python3 makeguides.py
tictac_1..9: where in the camera's view to hold the pattern for each of the
nine captures; capture_angle*: how the pattern lies under the camera.
"""

W, H = 240, 180


def board(x, y, w, h):
    s = f'<g><rect x="{x}" y="{y}" width="{w}" height="{h}" rx="4" fill="#ffffff" stroke="#333" stroke-width="2"/>'
    for r in range(3):
        for c in range(4):
            cx = x + w * (c + 1) / 5
            cy = y + h * (r + 1) / 4
            s += f'<circle cx="{cx:.1f}" cy="{cy:.1f}" r="{min(w, h) / 14:.1f}" fill="#222"/>'
    return s + '</g>'


def tictac(i):
    r, c = divmod(i, 3)
    cw, ch = W / 3, H / 3
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
    svg += f'<rect width="{W}" height="{H}" fill="#dfe6ee"/>'
    for k in (1, 2):
        svg += (f'<line x1="{W * k / 3}" y1="0" x2="{W * k / 3}" y2="{H}" stroke="#8899aa" '
                'stroke-width="1.5" stroke-dasharray="6 4"/>')
        svg += (f'<line x1="0" y1="{H * k / 3}" x2="{W}" y2="{H * k / 3}" stroke="#8899aa" '
                'stroke-width="1.5" stroke-dasharray="6 4"/>')
    svg += f'<rect x="{c * cw + 2}" y="{r * ch + 2}" width="{cw - 4}" height="{ch - 4}" fill="#9fd49f" opacity="0.6"/>'
    svg += board(c * cw + 8, r * ch + 8, cw - 16, ch - 16)
    svg += f'<rect x="1" y="1" width="{W - 2}" height="{H - 2}" fill="none" stroke="#334" stroke-width="2"/>'
    svg += (f'<text x="{W - 8}" y="{H - 8}" font-family="DejaVu Sans" font-size="14" text-anchor="end" '
            f'fill="#334">{i + 1} / 9</text></svg>\n')
    return svg


def angle(tilt, label):
    w, h = 190, 120
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
    svg += f'<rect width="{w}" height="{h}" fill="#f4f4f4"/>'
    # The camera above, looking down.
    svg += '<rect x="80" y="6" width="30" height="18" rx="3" fill="#444"/><circle cx="95" cy="28" r="6" fill="#222"/>'
    svg += '<path d="M95 34 L55 92 M95 34 L135 92" stroke="#6a8" stroke-width="1.5" stroke-dasharray="4 3" fill="none"/>'
    # The bed.
    svg += '<rect x="10" y="104" width="170" height="8" fill="#b08a5a"/>'
    # The pattern, turned by `tilt` degrees about its centre.
    svg += (f'<g transform="rotate({tilt} 95 92)"><rect x="50" y="89" width="90" height="6" fill="#fff" '
            'stroke="#333" stroke-width="1.5"/>')
    for k in range(5):
        svg += f'<circle cx="{60 + k * 17.5}" cy="92" r="1.8" fill="#222"/>'
    svg += '</g>'
    svg += f'<text x="6" y="16" font-family="DejaVu Sans" font-size="11" fill="#333">{label}</text></svg>\n'
    return svg


for i in range(9):
    with open(f'tictac_{i + 1}.svg', 'w') as f:
        f.write(tictac(i))
for name, tilt, label in [('capture_angle', 0, ''),
                          ('capture_angle_overhead', 0, 'flat'),
                          ('capture_angle_overhead_flat', 0, 'flat'),
                          ('capture_angle_overhead_facing', -25, 'tilted')]:
    with open(name + '.svg', 'w') as f:
        f.write(angle(tilt, label))
