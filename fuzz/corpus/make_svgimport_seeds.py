#!/usr/bin/env python3
"""Writes the per-feature seeds of the svgimport fuzz target into
corpus/svgimport: one small file for each thing the reader does with the
test drawings (path data in full and compact forms, arcs, transforms, basic
shapes, units and nested viewports, aspect ratios, styles, classes and
colours, groups, symbols and uses, clip paths, switch and links, pictures,
short texts, the namespaces and layers that drawing programs write). The
drawings themselves are read by the reader's tests and replayed by the fuzz
target's seed test; a search from them spent its time on their size."""
import base64
import os
import zlib
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "svgimport")

HEAD = ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        'width="40mm" height="30mm" viewBox="0 0 40 30">\n')


def doc(body, head=HEAD):
    return head + body + "\n</svg>\n"


def png_1x1():
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"\0\x80")) + chunk(b"IEND", b""))


PNG = base64.b64encode(png_1x1()).decode()

seeds = {
    "path_absolute.svg": doc('<path d="M 1 1 L 9 1 H 12 V 8 C 12 12 4 12 2 9 S 0 4 1 1 Q 5 -2 9 1 T 14 2 Z" '
                             'stroke="black" fill="none"/>'),
    "path_relative.svg": doc('<path d="m1 1l8 0h3v7c0 4-8 4-10 1s-2-5-1-8q4-3 8 0t5 1zm20 0l2 2-2 2z" stroke="red"/>'),
    "path_compact.svg": doc('<path d="M1-1h2v2h-2zM5.5.5.5e1-1,6,2-.5.5ZM9 9l1e0-2E0" stroke="#000"/>'),
    "path_arcs.svg": doc('<path d="M2 10a4 4 0 1010 0a4,3,45,0,1,8 0A5 5 0 0 0 30 10a0 0 0 0 1 2 2" '
                         'stroke="black" fill="none"/>'),
    "path_bad.svg": doc('<path d="M1 1 L 2" stroke="red"/><path d="Z L5 5" stroke="red"/>'
                        '<path d="M1 1 X 3 3" stroke="red"/><path d="M NaN 1e999 L 2 2" stroke="red"/>'),
    "shapes.svg": doc('<rect x="1" y="1" width="8" height="6" rx="2" fill="blue"/>'
                      '<rect x="10" y="1" width="8" height="6" rx="20" ry="1" stroke="red"/>'
                      '<circle cx="25" cy="5" r="4" fill="teal"/><ellipse cx="35" cy="5" rx="4" ry="2" fill="teal"/>'
                      '<line x1="1" y1="20" x2="9" y2="28" stroke="black"/>'
                      '<polyline points="10,20 14,28 18,20" stroke="black" fill="none"/>'
                      '<polygon points="20 20,24 28 28,20" fill="lime"/>'),
    "shapes_degenerate.svg": doc('<rect width="-1" height="5" fill="red"/><circle r="0" stroke="red"/>'
                                 '<ellipse rx="3" stroke="red"/><polygon points="1" fill="red"/>'
                                 '<polyline points="1,2,3" stroke="red"/><line stroke="red"/>'),
    "transforms.svg": doc('<g transform="translate(5,5)rotate(15,10,10)scale(1.5)">'
                          '<rect width="4" height="4" fill="navy"/></g>'
                          '<g transform="matrix(0.8,0.2,-0.3,0.9,10,5) skewX(20) skewY(-10)">'
                          '<circle cx="3" cy="3" r="2" fill="navy"/></g>'
                          '<path transform="scale(0.1,-0.1) translate(0 -200)" d="M10 10h50v50z" fill="black"/>'
                          '<rect transform="rotate(NaN) scale(0)" width="2" height="2" stroke="red"/>'),
    "units.svg": doc('<rect x="1mm" y="0.1in" width="10pt" height="1pc" stroke="black"/>'
                     '<rect x="2cm" width="3em" height="2ex" stroke="black"/>'
                     '<circle cx="50%" cy="50%" r="10px" stroke="black"/>',
                     '<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="30mm">\n'),
    "viewports.svg": doc('<svg x="5" y="5" width="20" height="10" viewBox="0 0 40 10" '
                         'preserveAspectRatio="xMinYMax meet"><rect width="40" height="10" stroke="olive"/></svg>'
                         '<svg x="20" y="15" width="10" height="10" viewBox="-5,-5,10,20" '
                         'preserveAspectRatio="none"><circle r="4" stroke="olive"/></svg>'
                         '<svg width="10" height="10"><rect width="40" height="40" stroke="red"/></svg>',
                         '<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="80mm" '
                         'viewBox="-50,-20,200,100" preserveAspectRatio="xMaxYMax slice">\n'),
    "styles.svg": doc('<style>.c{stroke:#123456}.d{fill:none} rect.e, #f {stroke:rgb(10%,20,30)}</style>'
                      '<path d="M1 1h5v5z" class="c d"/><rect class="e" width="3" height="3"/>'
                      '<circle id="f" r="2" style="stroke-width:0.5;fill:#ff8000;opacity:0.5"/>'
                      '<g stroke="maroon"><path d="M1 20H9" fill="none" stroke="none"/>'
                      '<line x1="10" y1="20" x2="20" y2="25"/></g>'
                      '<rect width="2" height="2" style="fill:currentColor;color:green;stroke:inherit"/>'),
    "colours.svg": doc('<rect width="2" height="2" fill="#abc"/><rect width="2" height="2" fill="#aabbccdd"/>'
                       '<rect width="2" height="2" fill="rgb(1,2,3)"/><rect width="2" height="2" fill="rgba(1,2,3,.5)"/>'
                       '<rect width="2" height="2" fill="hsl(120,50%,50%)"/><rect width="2" height="2" fill="Chartreuse"/>'
                       '<rect width="2" height="2" fill="url(#g)"/><rect width="2" height="2" fill="#12"/>'
                       '<rect width="2" height="2" stroke="rgb(300,-1,x)"/><rect width="2" height="2" fill="transparent"/>'),
    "symbols.svg": doc('<defs><symbol id="s" viewBox="0 0 10 10"><path d="M0 0h10v10z"/></symbol>'
                       '<g id="g1"><circle r="2"/></g></defs>'
                       '<use xlink:href="#s" x="1" y="1" width="5" height="5" fill="red"/>'
                       '<use href="#g1" transform="translate(20 10)" stroke="blue"/>'
                       '<use xlink:href="#missing"/><use xlink:href="other.svg#s"/>'),
    "clip.svg": doc('<clipPath id="c"><rect width="10" height="10"/></clipPath>'
                    '<g clip-path="url(#c)"><circle cx="5" cy="5" r="8" stroke="black"/></g>'
                    '<path clip-path="url(#none)" d="M1 1h3v3z" stroke="black"/>'),
    "switch_link.svg": doc('<switch><rect width="15" height="10" style="fill:#ff8000"/><circle r="2"/></switch>'
                           '<a href="#nowhere"><polygon points="30,20 40,30 20,30" fill="lime"/></a>'),
    "picture.svg": doc('<image x="1" y="1" width="10" height="10" preserveAspectRatio="xMidYMid slice" '
                       'xlink:href="data:image/png;base64,%s"/>'
                       '<image width="5" height="5" href="data:image/png;base64,AAAA"/>'
                       '<image width="5" height="5" xlink:href="picture.png"/>' % PNG),
    "text_short.svg": doc('<text x="2" y="10" font-size="6" font-family="sans-serif" fill="black">Ab</text>'
                          '<text x="2" y="20" font-size="5px" style="font-style:italic;font-weight:bold" '
                          'text-anchor="middle"><tspan dx="1" dy="1">c</tspan></text>'),
    "inkscape_layers.svg": doc('<sodipodi:namedview id="n" pagecolor="#ffffff" inkscape:document-units="mm"/>'
                               '<g inkscape:groupmode="layer" inkscape:label="Cut" id="layer1">'
                               '<path style="fill:none;stroke:#ff0000;stroke-width:0.26" d="m 2,2 h 10 v 5 z"/></g>'
                               '<g inkscape:groupmode="layer" inkscape:label="Hidden" style="display:none">'
                               '<rect width="3" height="3" fill="red"/></g>',
                               '<svg xmlns="http://www.w3.org/2000/svg" '
                               'xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" '
                               'xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" '
                               'width="40mm" height="30mm" viewBox="0 0 40 30">\n'),
    "prolog.svg": ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
                   '<!-- a comment -->\n<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
                   '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n'
                   + doc('<title>t</title><desc>d</desc><metadata/><rect width="3" height="3" stroke="red"/>')),
    "no_size.svg": '<svg xmlns="http://www.w3.org/2000/svg"><rect width="3" height="3" stroke="red"/></svg>\n',
    "not_svg.svg": '<html><body><rect width="3" height="3"/></body></html>\n',
}


def main():
    os.makedirs(here, exist_ok=True)
    for name, text in seeds.items():
        with open(os.path.join(here, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
