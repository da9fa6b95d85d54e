#!/usr/bin/env python3
"""Writes the seeds of the dxfimport fuzz target into corpus/dxfimport: one
small drawing for each thing the DXF reader takes (header units, extents and
code pages, layers and colours, line types, every entity it draws, blocks,
nested and arrayed inserts, splines, text, the objects section) and damaged,
cut-short and hostile forms of them. Each is a few hundred bytes: whole test
drawings (tens of KB) repeat the same records and held the search far under
a thousand inputs a second; they are replayed from their own folder.

    python3 fuzz/corpus/make_dxfimport_seeds.py
"""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dxfimport")


def pairs(*items):
    """A run of group code / value pairs, a line each."""
    out = []
    for code, value in items:
        out.append(str(code))
        out.append(value if isinstance(value, str) else repr(value))
    return out


def section(name, *records):
    lines = pairs((0, "SECTION"), (2, name))
    for record in records:
        lines += record
    return lines + pairs((0, "ENDSEC"))


def drawing(*sections, eof=True, end="\n"):
    lines = []
    for s in sections:
        lines += s
    if eof:
        lines += pairs((0, "EOF"))
    return (end.join(lines) + end).encode("latin-1")


def entities(*records):
    return section("ENTITIES", *records)


def header(*items):
    return section("HEADER", pairs(*items))


def entity(kind, *items):
    return pairs((0, kind), *items)


def line(x1, y1, x2, y2, *more):
    return entity("LINE", *more, (10, x1), (20, y1), (30, 0), (11, x2), (21, y2), (31, 0))


def circle(x, y, r, *more):
    return entity("CIRCLE", *more, (10, x), (20, y), (40, r))


def vertex(x, y, *more):
    return entity("VERTEX", (8, "0"), (10, x), (20, y), *more)


def block(name, *records, base=(0, 0)):
    out = pairs((0, "BLOCK"), (8, "0"), (2, name), (70, 0), (10, base[0]), (20, base[1]))
    for r in records:
        out += r
    return out + pairs((0, "ENDBLK"), (8, "0"))


def insert(name, x, y, *more):
    return entity("INSERT", (8, "0"), (2, name), (10, x), (20, y), *more)


def layer(name, color, *more):
    return pairs((0, "LAYER"), (2, name), (70, 0), (62, color), *more)


def tables(*records):
    out = pairs((0, "TABLE"), (2, "LAYER"))
    for r in records:
        out += r
    return section("TABLES", out + pairs((0, "ENDTAB")))


CUBIC = [(0, 0), (10, 0), (10, 10), (0, 10), (5, 5), (8, 2)]


def spline(points, degree=3, knots=None, weights=None, flags=8, fit=(), tangents=()):
    n = len(points)
    if knots is None and n:
        inner = n - degree - 1
        knots = [0] * (degree + 1) + list(range(1, inner + 1)) + [inner + 1] * (degree + 1)
    items = [(8, "0"), (70, flags), (71, degree), (72, len(knots or [])), (73, n), (74, len(fit))]
    items += [(40, k) for k in knots or []]
    for w in weights or []:
        items.append((41, w))
    for x, y in points:
        items += [(10, x), (20, y), (30, 0)]
    for x, y in fit:
        items += [(11, x), (21, y), (31, 0)]
    for code, (x, y) in tangents:
        items += [(code, x), (code + 10, y), (code + 20, 0)]
    return entity("SPLINE", *items)


seeds = {
    # Header: units, extents as the origin, releases and code pages.
    "header-inches-extents.dxf": drawing(
        header((9, "$ACADVER"), (1, "AC1015"), (9, "$INSUNITS"), (70, 1), (9, "$EXTMIN"), (10, 5), (20, 5),
               (30, 0), (9, "$EXTMAX"), (10, 20), (20, 20), (30, 0)),
        entities(line(6, 6, 8, 8), circle(10, 10, 1))),
    "header-units-each.dxf": drawing(
        *[header((9, "$INSUNITS"), (70, u)) for u in (2, 5, 6, 7, 8, 9, 3)],
        entities(line(0, 0, 1, 1))),
    "header-extents-extreme.dxf": drawing(
        header((9, "$EXTMIN"), (10, "-1e300"), (20, "1e300"), (9, "$EXTMAX"), (10, "1e300"), (20, "nan")),
        entities(line(0, 0, 5, 5))),
    "header-cp1252-r12.dxf": drawing(
        header((9, "$ACADVER"), (1, "AC1009"), (9, "$DWGCODEPAGE"), (3, "ANSI_1252")),
        entities(entity("TEXT", (8, "0"), (10, 0), (20, 0), (40, 5), (1, "\xb0\xe9")))),
    "header-codepages.dxf": drawing(
        header((9, "$DWGCODEPAGE"), (3, "DOS850")),
        header((9, "$DWGCODEPAGE"), (3, "ANSI_932")),
        header((9, "$DWGCODEPAGE"), (3, "ansi_999")),
        entities(entity("TEXT", (10, 0), (20, 0), (40, 5), (1, "\x82\xa0")))),
    "header-utf8-r2018.dxf": drawing(
        header((9, "$ACADVER"), (1, "AC1032"), (9, "$DWGCODEPAGE"), (3, "ANSI_1252")),
        entities(entity("TEXT", (10, 0), (20, 0), (40, 5), (1, "\xc3\xa9\\U+00e9\\U+zz")))),
    # Layers and colours: indexed, true colour, off (negative), frozen, past
    # the palette; entity colours by layer, by index, past the palette;
    # invisible and paper-space entities.
    "layers-colours.dxf": drawing(
        tables(layer("RED", 1), layer("TRUE", 7, (420, 16744192)), layer("OFF", -5), layer("FROZEN", 3, (70, 1)),
               layer("BIG", 300), layer("MIN", -2147483648)),
        entities(line(0, 0, 10, 0, (8, "RED")), line(0, 1, 10, 1, (8, "TRUE"), (62, 256)),
                 line(0, 2, 10, 2, (8, "OFF")), line(0, 3, 10, 3, (8, "FROZEN")),
                 line(0, 4, 10, 4, (8, "BIG"), (62, 5)), line(0, 5, 10, 5, (62, 999)),
                 line(0, 6, 10, 6, (60, 1)), circle(5, 5, 2, (67, 1)), line(0, 7, 10, 7, (8, "NONE"), (62, -3)))),
    # Line types: a dashed line, a scaled one, dots only, a pattern too fine
    # to draw, a scale of zero and below.
    "linetypes.dxf": drawing(
        section("TABLES", pairs((0, "TABLE"), (2, "LTYPE"), (0, "LTYPE"), (2, "DASHED"), (73, 2), (40, 1.5),
                                (49, 1.0), (49, -0.5), (0, "LTYPE"), (2, "DOTS"), (73, 2), (40, 0.5), (49, 0),
                                (49, -0.5), (0, "LTYPE"), (2, "ONE"), (73, 1), (40, 1), (49, 1),
                                (0, "ENDTAB"))),
        entities(line(0, 0, 10, 0, (6, "dashed")), line(0, 1, 10.3, 1, (6, "DASHED"), (48, 2)),
                 line(0, 2, 10, 2, (6, "DOTS")), line(0, 3, 10, 3, (6, "ONE")), line(0, 4, 10, 4, (6, "NONE")))),
    "endless-dashes.dxf": drawing(
        section("TABLES", pairs((0, "LTYPE"), (2, "D"), (40, "0.0000001"), (73, 2), (49, "0.00000005"),
                                (49, "-0.00000005"), (0, "LTYPE"), (2, "Z"), (40, 1), (73, 2), (49, 0.5), (49, -0.5))),
        entities(line(0, 0, 1000000, 0, (6, "D")), line(0, 0, 10, 0, (6, "Z"), (48, 0)),
                 line(0, 0, 10, 0, (6, "z"), (48, "-1e-300"))), eof=False),
    # Entities one by one.
    "lines.dxf": drawing(entities(line(0, 0, 20, 5), line(1, 1, 1, 1), line(0, 0, "0.00001", 0),
                                  entity("LINE", (10, 0), (20, 0), (11, 5)))),
    "circles-arcs.dxf": drawing(entities(
        circle(60, 10, 4), circle(0, 0, 0), circle(0, 0, -2),
        circle(5, 5, 2, (210, 0), (220, 0), (230, -1)),
        entity("ARC", (10, 10), (20, 0), (40, 5), (50, 0), (51, 90), (230, -1)),
        entity("ARC", (10, 40), (20, 40), (40, 8), (50, 350), (51, 10)),
        entity("ARC", (10, 0), (20, 0), (40, 2), (50, 45), (51, 45)),
        entity("ARC", (10, 0), (20, 0), (40, 2), (50, 720), (51, -30)))),
    "ellipses.dxf": drawing(entities(
        entity("ELLIPSE", (10, 10), (20, 15), (11, 2), (21, 1), (40, 0.5)),
        entity("ELLIPSE", (10, 15), (20, 10), (11, 0), (21, 2), (40, 0.25), (41, 0.5), (42, 3.5)),
        entity("ELLIPSE", (10, 0), (20, 0), (11, 1), (21, 0), (40, 1), (41, 3), (42, 1), (230, -1)),
        entity("ELLIPSE", (10, 0), (20, 0), (11, 0), (21, 0), (40, 0.5)),
        entity("ELLIPSE", (10, 0), (20, 0), (11, 3), (21, 0), (40, 2)),
        entity("ELLIPSE", (10, 0), (20, 0), (11, 3), (21, 0)))),
    "lwpolylines-bulges.dxf": drawing(entities(
        entity("LWPOLYLINE", (8, "0"), (90, 4), (70, 1), (10, 6), (20, 6), (42, 0.5), (10, 8), (20, 6),
               (10, 8), (20, 8), (42, -1), (10, 6), (20, 8)),
        entity("LWPOLYLINE", (90, 3), (70, 0), (38, 2), (10, 10), (20, 10), (42, 1), (10, 12), (20, 10),
               (10, 12), (20, 12)),
        entity("LWPOLYLINE", (90, 2), (70, 128), (10, 14), (20, 14), (42, 0.3), (10, 16), (20, 14),
               (210, 0), (220, 0), (230, -1)),
        entity("LWPOLYLINE", (90, 2), (70, 1), (10, 0), (20, 0), (42, "0.000001"), (10, 0), (20, 0)),
        entity("LWPOLYLINE", (90, 1), (10, 3), (20, 3)))),
    "polylines-2d-3d.dxf": drawing(entities(
        entity("POLYLINE", (8, "0"), (66, 1), (70, 0), (10, 0), (20, 0)),
        vertex(0, 20, (42, 1)), vertex(10, 20, (42, -0.5)), vertex(20, 20), vertex(20, 30),
        entity("SEQEND"),
        entity("POLYLINE", (66, 1), (70, 1), (230, -1)),
        vertex(30, 20, (42, 0.41421356)), vertex(40, 20), vertex(40, 30, (42, 0.2)),
        entity("SEQEND"),
        entity("POLYLINE", (66, 1), (70, 8)),
        vertex(0, 0, (70, 32)), vertex(5, 5, (70, 32)), vertex(5, 5, (70, 16)), vertex(9, 0, (70, 32)),
        entity("SEQEND"),
        entity("POLYLINE", (66, 1), (70, 1)), vertex(1, 1), vertex(1, 1),
        line(0, 0, 3, 3))),
    "polyface-mesh.dxf": drawing(entities(
        entity("POLYLINE", (8, "0"), (66, 1), (70, 64), (71, 4), (72, 2)),
        vertex(50, 50, (70, 192)), vertex(60, 50, (70, 192)), vertex(55, 58, (70, 192)), vertex(65, 58, (70, 192)),
        vertex(0, 0, (70, 128), (71, 1), (72, 2), (73, 3)),
        vertex(0, 0, (70, 128), (71, 2), (72, -4), (73, 3), (74, 1)),
        vertex(0, 0, (70, 128), (71, 1), (72, 3)),
        entity("SEQEND"))),
    "polyface-out-of-range.dxf": drawing(entities(
        entity("POLYLINE", (66, 1), (70, 64)),
        entity("VERTEX", (10, 0), (20, 0), (70, 192)), entity("VERTEX", (10, 10), (20, 0), (70, 192)),
        entity("VERTEX", (70, 128), (71, 1), (72, 2147483647), (73, -2147483648)),
        entity("VERTEX", (70, 128), (71, 0), (72, -1), (73, 3), (74, 9)),
        entity("SEQEND")), eof=False),
    # Splines: clamped cubic, quadratic, rational, uneven knots, periodic,
    # fit points with and without tangents, and broken ones.
    "splines-control.dxf": drawing(entities(
        spline(CUBIC), spline([(20, 0), (30, 10), (40, 0), (50, 10)], degree=2),
        spline([(x, y + 20) for x, y in CUBIC], weights=[1, 2, 1, 1, 1, 1]),
        spline([(x + 20, y + 20) for x, y in CUBIC], knots=[0, 0, 0, 0, 1, 2.5, 4, 4, 4, 4]))),
    "splines-periodic.dxf": drawing(entities(
        spline([(0, 0), (10, 0), (10, 10), (0, 10)], knots=list(range(8)), flags=11),
        spline([(0, 0), (40, 0), (45, 30), (10, 40), (-5, 20), (0, 0), (40, 0), (45, 30)],
               knots=list(range(12)), flags=3),
        spline([(60, 0), (90, 0), (90, 30), (60, 0)], knots=list(range(8)), weights=[1, 3, 1, 1], flags=7))),
    "splines-fitpoints.dxf": drawing(entities(
        spline([], knots=[], fit=[(0, 0), (10, 10), (20, 0), (30, 10)]),
        spline([], knots=[], fit=[(0, 0), (5, 5), (10, 0)], tangents=[(12, (1, 0)), (13, (0, -1))]),
        spline([], knots=[], fit=[(0, 0), (5, 5)], flags=1),
        spline([], knots=[], fit=[(1, 1)]))),
    "splines-broken.dxf": drawing(entities(
        spline(CUBIC, knots=[0, 1, 2]), spline(CUBIC, degree=0), spline(CUBIC, degree=40),
        spline(CUBIC, weights=[1, 0, -1, 1, 1, 1]), spline(CUBIC, knots=[0, 0, 0, 0, 3, 2, 1, 4, 4, 4]),
        spline([(0, 0)], degree=3, knots=[0, 0, 0, 0, 1, 1, 1, 1]),
        entity("SPLINE", (71, 3), (40, "x"), (10, 0), (20, 0)))),
    "arrays-fitpoints-periodic.dxf": drawing(
        section("BLOCKS", block("B", line(0, 0, 1, 0))),
        entities(insert("B", 0, 0, (70, 32767), (71, 32767), (44, 1), (45, 1)),
                 insert("B", 0, 0, (70, 3), (71, 3), (44, "1e38"), (45, "1e38")),
                 spline([], knots=[], fit=[(0, 0), (5, 5), (10, 0)], tangents=[(12, (1, 0))]),
                 spline([(0, 0), (20, 0), (20, 20), (0, 20), (0, 0), (20, 0), (20, 20)], knots=list(range(11)),
                        flags=11),
                 entity("MTEXT", (10, 0), (20, 0), (40, 5), (1, "a\\Lb\\\\Lc\\Od")))),
    # Blocks: A inserts B (defined after it), B inserts E, C and D insert
    # each other; a base point, a scaled and turned insert, a redefined and
    # an empty block, an insert of a block that is not there.
    "blocks-nested.dxf": drawing(
        section("BLOCKS",
                block("A", line(0, 0, 10, 0, (62, 1)), insert("B", 0, 5)),
                block("B", circle(0, 0, 2, (62, 5)), insert("E", 5, 0, (50, 90))),
                block("E", line(0, 0, 3, 0)),
                block("C", line(0, 0, 0, 4), insert("D", 1, 0)),
                block("D", line(0, 0, 4, 4), insert("C", 1, 0)),
                block("BASED", line(10, 10, 20, 10), base=(10, 10)),
                block("EMPTY"), block("E", line(0, 0, 0, 3))),
        entities(insert("A", 20, 20), insert("A", 50, 20, (41, 2), (42, 2), (50, 30)), insert("C", 0, 50),
                 insert("BASED", 100, 0, (41, -2), (42, 2), (50, 90)), insert("EMPTY", 0, 0),
                 insert("MISSING", 0, 0), insert("", 0, 0), insert("E", "nan", 0))),
    "blocks-unclosed.dxf": drawing(
        section("BLOCKS", pairs((0, "ENDBLK")), pairs((0, "BLOCK"), (2, "X"), (10, "bad")), line(0, 0, 1, 1),
                pairs((0, "BLOCK"), (2, "Y")), line(0, 0, 2, 2), insert("X", 0, 0)),
        entities(insert("Y", 0, 0), insert("X", 5, 5))),
    "minsert-array.dxf": drawing(
        tables(layer("OFF", -1)),
        section("BLOCKS", block("SQ", entity("LWPOLYLINE", (90, 4), (70, 1), (10, 0), (20, 0), (10, 4), (20, 0),
                                             (10, 4), (20, 4), (10, 0), (20, 4)))),
        entities(insert("SQ", 100, 0, (50, 30), (70, 2), (71, 3), (44, 10), (45, 20)),
                 insert("SQ", 0, 0, (70, 5), (71, 5)), insert("SQ", 0, 0, (70, -3), (71, 0), (44, 1)),
                 insert("SQ", 0, 0, (8, "OFF")), insert("SQ", 0, 0, (67, 1)))),
    "minsert-past-cap.dxf": drawing(
        section("BLOCKS", block("P", line(0, 0, 1, 0)),
                block("Q", insert("P", 0, 0, (70, 5), (71, 5), (44, 1), (45, 1)))),
        entities(insert("Q", 0, 0, (70, 30), (71, 30), (44, 50), (45, 50)))),
    "dimension.dxf": drawing(
        section("BLOCKS", block("*D1", line(0, 0, 10, 0))),
        entities(entity("DIMENSION", (8, "0"), (2, "*D1"), (10, 0), (20, 0), (11, 5), (21, 1), (70, 32), (1, "<>"),
                        (42, 10)),
                 entity("DIMENSION", (8, "0")))),
    # Text: TEXT with its justifications and control codes, ATTRIB, text
    # styles, MTEXT with inline codes, paragraphs and attachments, and the
    # raw string an MTEXT keeps in the objects section.
    "text-single-line.dxf": drawing(
        section("TABLES", pairs((0, "STYLE"), (2, "WIDE"), (3, "arial.ttf"), (40, 0), (41, 2), (1000, "Arial"),
                                (0, "STYLE"), (2, "FIXED"), (40, 3))),
        entities(entity("TEXT", (10, 0), (20, 0), (40, 5), (1, "P")),
                 entity("TEXT", (10, 0), (20, 10), (40, 3), (50, 30), (1, "%%d%%p%%c%%u%%%")),
                 entity("TEXT", (10, 0), (20, 20), (11, 50), (21, 20), (40, 4), (72, 1), (73, 2), (1, "C")),
                 entity("TEXT", (10, 0), (20, 30), (11, 9), (21, 30), (40, 4), (72, 5), (7, "WIDE"), (1, "W")),
                 entity("TEXT", (10, 0), (20, 40), (11, 9), (21, 40), (40, 4), (72, 3), (73, 3), (1, "A")),
                 entity("TEXT", (10, 0), (20, 50), (40, 4), (72, 4), (7, "fixed"), (41, 0.5), (1, "M")),
                 entity("TEXT", (10, 0), (20, 50), (40, 4), (72, 9), (73, 7), (1, "x")),
                 entity("TEXT", (10, 0), (20, 60), (40, 0), (1, "z")),
                 entity("TEXT", (10, 0), (20, 60), (40, 2), (1, "")),
                 entity("ATTRIB", (10, 0), (20, 70), (40, 2.5), (72, 2), (74, 3), (1, "T")))),
    "text-mtext.dxf": drawing(
        entities(entity("MTEXT", (10, 0), (20, 60), (40, 5), (41, 80), (1, "{\\fArial|b1|i1;H}\\PW")),
                 entity("MTEXT", (10, 0), (20, 80), (40, 3), (41, 80), (71, 9), (44, 1.5),
                        (1, "\\H2.5;\\C1;r\\\\\\{\\}\\U+00E9\\L\\lu\\O\\o\\W0.5;\\A1;\\T2;\\Q15;~")),
                 entity("MTEXT", (10, 100), (20, 100), (40, 4), (41, 40), (71, 5), (11, 0), (21, 1),
                        (3, "M\\P"), (1, "o\\Pt")),
                 entity("MTEXT", (10, 0), (20, 0), (40, 4), (71, 3), (50, 45), (1, "{\\Fsimplex.shx;s}{}{ }")),
                 entity("MTEXT", (10, 0), (20, 0), (40, 4), (71, 7), (1, "\\S1^2;\\pxqc;")),
                 entity("MTEXT", (10, 0), (20, 0), (40, 4), (71, 0), (1, "\\fNoSuchFont|b0|i0|c0|p34;n")))),
    "text-and-objects.dxf": drawing(
        header((9, "$ACADVER"), (1, "AC1015"), (9, "$DWGCODEPAGE"), (3, "ANSI_1252")),
        section("OBJECTS", pairs((0, "DICTIONARY"), (5, "A1"), (3, "ACAD_MTEXT_2008_RT"), (360, "B2"),
                                 (0, "DICTIONARY"), (5, "A3"), (3, "ACAD_MTEXT_2008_RT"), (0, "XRECORD"), (5, "B2"),
                                 (1, "\\pxqc;{\\fArial|b1;C}\\PN"), (0, "XRECORD"), (1, "orphan"))),
        entities(entity("MTEXT", (10, 1), (20, 2), (40, 5), (41, 50), (71, 5), (72, 1), (1, "x"),
                        (102, "{ACAD_XDICTIONARY"), (360, "A1"), (102, "}")),
                 entity("MTEXT", (10, 1), (20, 2), (40, 5), (1, "y"), (102, "{ACAD_XDICTIONARY"), (360, "ZZ"),
                        (102, "}")),
                 entity("MTEXT", (10, 1), (20, 2), (40, 5), (1, "y"), (102, "{ACAD_XDICTIONARY")))),
    "text-codes.dxf": drawing(
        section("OBJECTS", pairs((0, "DICTIONARY"), (3, "ACAD_MTEXT_2008_RT"), (360, "B1"), (0, "DICTIONARY"),
                                 (5, "A2"), (3, "ACAD_MTEXT_2008_RT"), (0, "DICTIONARY"), (5, "A3"),
                                 (3, "ACAD_MTEXT_2008_RT"), (340, "B1"), (0, "XRECORD"), (1, "no handle"))),
        entities(entity("MTEXT", (10, 0), (20, 0), (40, 4), (1, "\\c16711680;r\\cx;\\c;\\C300;\\H;\\Hnan;g")),
                 entity("TEXT", (10, 0), (20, 9), (40, 4), (1, "%%065%%o%%k%%%%%%9999%%x%")),
                 entity("MTEXT", (10, 0), (20, 0), (40, 4), (1, "\\\\P\\Lx\\l\\Kk\\kz\\"))),
        tables(layer("A", 1, (420, "x")), layer("B", 1, (420, "4294967295"), (70, 4)), pairs((0, "LAYER"), (5, "1F"), (2, "C"), ("\t62\t", 2), (62, 257)))),
    # Entities the reader leaves out, with their counts.
    "unsupported.dxf": drawing(
        tables(layer("HID", 2, (70, 1))),
        entities(entity("HATCH", (8, "0"), (2, "SOLID"), (70, 1), (91, 1), (92, 2), (93, 3)),
                 entity("HATCH", (8, "HID")), entity("SOLID", (10, 0), (20, 0)), entity("3DFACE", (10, 0)),
                 entity("POINT", (10, 1), (20, 1)), entity("VIEWPORT", (67, 1)), entity("IMAGE", (60, 1)),
                 entity("LINE\xb10.1", (10, 0)))),
    # Damaged and cut-short files.
    "bad-numbers.dxf": drawing(entities(
        line(0, "nan", 5, 0), circle(1, 1, "inf"), entity("LWPOLYLINE", (10, 0), (20, 0), (10, "1e400"), (20, 0)),
        entity("ARC", (10, "1e39"), (20, 0), (40, 1), (50, 0), (51, 90)), circle(0, 0, "1e39"),
        entity("ELLIPSE", (10, 0), (20, 0), (11, "1e39"), (21, 0), (40, 0.5)),
        entity("POLYLINE", (70, 0)), vertex("x", 0), vertex(1, 1), entity("SEQEND"), line(0, 0, 5, 0))),
    # Values at the edge of single precision; an arc or a bulge of a radius
    # near 1e30 is left to the search (the writer flattens it into hundreds
    # of KB, a few hundredths of a second an input).
    "extreme-values.dxf": drawing(
        header((9, "$INSUNITS"), (70, 8)),
        entities(entity("ARC", (10, 0), (20, 0), (40, "1e5"), (50, 0), (51, "1e30")),
                 entity("ELLIPSE", (10, 0), (20, 0), (11, 0), (21, 0), (40, "1e38")),
                 entity("ELLIPSE", (10, 0), (20, 0), (11, 1), (21, 1), (40, 0.5), (41, "1e30"), (42, "-1e30")),
                 entity("LWPOLYLINE", (70, 1), (10, 0), (20, 0), (42, "1e5"), (10, 1), (20, 0), (42, "-1e-30")),
                 entity("POLYLINE", (70, 1)), vertex(0, 0, (42, 5)), vertex(0, 0, (42, 5)),
                 circle("3e38", 0, "3e38"), line("-3.4e38", 0, "3.4e38", 0))),
    # The long decimals some writers give every number as: 17 to 20 digits,
    # the point anywhere in the first eight bytes, exact halves between
    # doubles, a digit too many and stray bytes in the last few digits.
    "long-decimals.dxf": drawing(entities(
        line("108.09924858181701", "-0.3067280460415074", "+549.2521974138065", "2461393.5358564816"),
        circle("1234567.123456789012", ".1234567890123456789", "4503599627370497.50"),
        entity("LWPOLYLINE", (70, 1), (10, "9007199254740993.00"), (20, "0.50000000000000000"),
               (10, "562949953421312.0625"), (20, "1234567.1234567890123"), (42, "0.99999999999999999"),
               (10, "12345.678901234567x"), (20, "123.4567890123456-7"), (10, "-.1234567890123456789"),
               (20, "12345678.123456789")),
        spline([("45.721410689023955", "81.9321058715908"), ("56.74918781359483", "94.50092417160158"),
                ("549.2521974138065", "198.59074011743894"), ("558.7833270360152", "210.93331549623522")]))),
    "cut-short.dxf": b"0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n70\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n5\n20\n0\n"
                     b"0\nLINE\n10\n0\n20\n0\n11\n3\n21\n3\n0\nEN",
    "cut-in-pair.dxf": b"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n",
    "cut-in-block.dxf": b"0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nCIRCLE\n10\n0\n20\n0\n40\n1\n",
    "crlf-padded.dxf": drawing(section("ENTITIES", pairs((0, "  LINE  "), (" 10", " 0 "), ("10", "1"),
                                                          (20, 0), (11, 5), (21, "5\t"))), end="\r\n"),
    "bad-codes.dxf": b"0\nSECTION\n2\nENTITIES\n0\nLINE\nx\n0\n99999999999\n0\n-5\n1\n+10\n0\n 20 \n0\n"
                     b"-2147483649\n0\n-\n0\n\n0\n0\nEOF\n",
    "no-entities.dxf": drawing(header((9, "$INSUNITS"), (70, 4)), section("TABLES")),
    "empty-entities.dxf": drawing(entities()),
    "sections-repeated.dxf": drawing(entities(line(0, 0, 1, 1)), section("HEADER"), entities(line(0, 0, 2, 2)),
                                     pairs((0, "SECTION"), (2, "BLOCKS"))),
    # Section heads in the forms the search by their bytes must read as the
    # walk does: OBJECTS after the entities, heads inside heads, blanks,
    # a head without a code and "SECTION" where a code stands.
    "sections-heads.dxf": drawing(
        header((9, "$ACADVER"), (1, "AC1032")), tables(),
        entities(entity("MTEXT", (10, 1), (20, 2), (40, 5), (1, "x"), (102, "{ACAD_XDICTIONARY"), (360, "A1"),
                        (102, "}")),
                 pairs((0, "SECTION"), (0, "SECTION"), (2, "OBJECTS"), (0, "SECTIONS"), (2, "OBJECTS"),
                       (0, "LINE"), (8, "SECTION"), (2, "OBJECTS"), (10, 0), (20, 0), (11, 1), (21, 1))),
        pairs(("  0", " SECTION\t"), (" 002", "OBJECTS "), (0, "DICTIONARY"), (5, "A1"),
              (3, "ACAD_MTEXT_2008_RT"), (360, "B2"), (0, "XRECORD"), (5, "B2"), (1, "objects"), (0, "ENDSEC")),
        end="\r\n"),
    "sections-in-doubt.dxf": b"0\nSECTION\n2\nTABLES\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n"
                             b"11\n1\n21\n1\n0\nSECTION\nX\n0\nSECTION\n2\nOBJECTS\n0\nSECTION\n2\nBLOCKS\nSECTION\n"
                             b"0\n0\nENDSEC\n0\nEOF\n",
    "binary.dxf": b"AutoCAD Binary DXF\r\n\x1a\x00\x00SECTION\x00\x02ENTITIES\x00",
}


def main():
    os.makedirs(here, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
