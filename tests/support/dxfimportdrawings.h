/*
 * Builds DXF text in memory as a run of group-code and value lines appended to one byte array.
 * Both generators write header, layer table, entities and end marker in that order; Pair frames
 * each group and Num fixes the decimals. Coordinates come from a DxfSequence created anew in each
 * call, so repeated calls with the same arguments give the same drawing.
 */
#pragma once

// The generated DXF drawings of the import benchmarks: 200,000 LINEs and
// 20,000 LWPOLYLINEs (half of the lines end where another begins, about
// 28 MB), and a mixed drawing of 50,000 entities (lines, circles, arcs,
// light polylines with bulges, ellipses and cubic splines on ten layers).
// bench_translators times the translator on them; bench_importfiles writes
// them for the window benchmark (bench/app/import_window.sh); the window's
// import test reads smaller ones of the same kind.

#include <QByteArray>
#include <algorithm>
#include <cstdint>

namespace dxfbench {

// A linear congruential generator that relies on unsigned multiplication wrapping modulo 2^64.
// Adding or removing a draw shifts every value drawn after it.
struct DxfSequence {
    uint64_t state = 20261215;
    double Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fit a double exactly, so the result is at least 0 and stays below 1.
        return double(state >> 11) / double(1ull << 53);
    }
};

// The code is padded to three characters: Pair(0, "EOF") gives two spaces and "0", then "EOF" on
// its own line. The value goes in as it is, so it must hold no line break.
inline QByteArray Pair(int code, const QByteArray& value)
{
    return QByteArray::number(code).rightJustified(3, ' ') + '\n' + value + '\n';
}

// Fixed notation keeps exponents out of the text: 12.5 becomes "12.5000".
inline QByteArray Num(double v)
{
    return QByteArray::number(v, 'f', 4);
}

inline QByteArray MakeDxfDrawing(int lines = 200000, int polylines = 20000)
{
    DxfSequence r;
    QByteArray dxf;
    // With the default counts this reserves 34 million bytes up front, which spares repeated
    // regrowth.
    dxf.reserve(lines * 150 + polylines * 200);
    dxf += Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") + Pair(1, "AC1015")
        + Pair(9, "$INSUNITS") + Pair(70, "4") + Pair(0, "ENDSEC");
    dxf += Pair(0, "SECTION") + Pair(2, "TABLES") + Pair(0, "TABLE") + Pair(2, "LAYER") + Pair(70, "2");
    dxf += Pair(0, "LAYER") + Pair(2, "A") + Pair(70, "0") + Pair(62, "1") + Pair(6, "CONTINUOUS");
    dxf += Pair(0, "LAYER") + Pair(2, "B") + Pair(70, "0") + Pair(62, "5") + Pair(6, "CONTINUOUS");
    dxf += Pair(0, "ENDTAB") + Pair(0, "ENDSEC");
    dxf += Pair(0, "SECTION") + Pair(2, "ENTITIES");
    double x = 0.0, y = 0.0;
    for (int i = 0; i < lines; ++i) {
        // Chains of ten touching lines, then a jump.
        if (i % 10 == 0) {
            x = r.Next() * 600.0;
            y = r.Next() * 400.0;
        }
        // Each step moves from -5 up to 5 units per axis, so a chain can stray a little outside
        // the 600 by 400 area.
        const double nx = x + (r.Next() - 0.5) * 10.0, ny = y + (r.Next() - 0.5) * 10.0;
        dxf += Pair(0, "LINE") + Pair(5, QByteArray::number(0x100 + i, 16)) + Pair(100, "AcDbEntity")
            + Pair(8, (i / 10) % 2 ? "A" : "B") + Pair(100, "AcDbLine") + Pair(10, Num(x)) + Pair(20, Num(y)) + Pair(30, "0") + Pair(11, Num(nx)) + Pair(21, Num(ny))
            + Pair(31, "0");
        // The next line starts from the same doubles, so both print alike and the ends match
        // exactly.
        x = nx;
        y = ny;
    }
    // Handles start at 0x40000 to stay clear of the lines' handles from 0x100, which holds up to
    // 261,888 lines. Group 90 must equal the six vertices written below; group 70 closes two
    // polylines out of three.
    for (int i = 0; i < polylines; ++i) {
        // The subclass markers a release 2000 reader looks for.
        dxf += Pair(0, "LWPOLYLINE") + Pair(5, QByteArray::number(0x40000 + i, 16)) + Pair(100, "AcDbEntity")
            + Pair(8, i % 2 ? "A" : "B") + Pair(100, "AcDbPolyline") + Pair(90, "6") + Pair(70, i % 3 ? "1" : "0");
        const double cx = r.Next() * 600.0, cy = r.Next() * 400.0;
        for (int k = 0; k < 6; ++k) {
            dxf += Pair(10, Num(cx + 5.0 * r.Next())) + Pair(20, Num(cy + 5.0 * r.Next()));
            // A bulge belongs to the vertex written just before it, so vertices 1, 3 and 5 begin
            // arcs, curving either way by sign.
            if (k % 2)
                dxf += Pair(42, Num(r.Next() - 0.5));
        }
    }
    dxf += Pair(0, "ENDSEC") + Pair(0, "EOF");
    return dxf;
}

// Entity kind and layer both follow i % 10, so each layer holds a single kind: lines on L0 to L2,
// circles on L3, arcs on L4, polylines on L5 and L6, ellipses on L7, splines on L8 and L9.
inline QByteArray MakeMixedDrawing(int entities = 50000)
{
    DxfSequence r;
    QByteArray dxf;
    dxf.reserve(entities * 400);
    dxf += Pair(0, "SECTION") + Pair(2, "HEADER") + Pair(9, "$ACADVER") + Pair(1, "AC1015")
        + Pair(9, "$INSUNITS") + Pair(70, "4") + Pair(0, "ENDSEC");
    dxf += Pair(0, "SECTION") + Pair(2, "TABLES") + Pair(0, "TABLE") + Pair(2, "LAYER") + Pair(70, "10");
    // The names must match those built into each entity's head, and the count the 10 declared
    // above.
    for (int l = 0; l < 10; ++l)
        dxf += Pair(0, "LAYER") + Pair(2, "L" + QByteArray::number(l)) + Pair(70, "0")
            + Pair(62, QByteArray::number(l + 1)) + Pair(6, "CONTINUOUS");
    dxf += Pair(0, "ENDTAB") + Pair(0, "ENDSEC");
    dxf += Pair(0, "SECTION") + Pair(2, "ENTITIES");
    for (int i = 0; i < entities; ++i) {
        // Handle, marker and layer follow the entity's type name, so each case writes its group 0
        // first.
        const QByteArray head = Pair(5, QByteArray::number(0x100 + i, 16)) + Pair(100, "AcDbEntity")
                              + Pair(8, "L" + QByteArray::number(i % 10));
        const double x = r.Next() * 600.0, y = r.Next() * 400.0;
        switch (i % 10) {
        case 0: case 1: case 2:
            dxf += Pair(0, "LINE") + head + Pair(100, "AcDbLine") + Pair(10, Num(x)) + Pair(20, Num(y))
                + Pair(30, "0") + Pair(11, Num(x + 20.0 * r.Next())) + Pair(21, Num(y + 20.0 * r.Next()))
                + Pair(31, "0");
            break;
        case 3:
            dxf += Pair(0, "CIRCLE") + head + Pair(100, "AcDbCircle") + Pair(10, Num(x)) + Pair(20, Num(y))
                + Pair(30, "0") + Pair(40, Num(1.0 + 10.0 * r.Next()));
            break;
        case 4:
            dxf += Pair(0, "ARC") + head + Pair(100, "AcDbCircle") + Pair(10, Num(x)) + Pair(20, Num(y))
                + Pair(30, "0") + Pair(40, Num(1.0 + 10.0 * r.Next())) + Pair(100, "AcDbArc")
                + Pair(50, Num(360.0 * r.Next())) + Pair(51, Num(360.0 * r.Next()));
            break;
        // Entity 5 is closed and 15 open, as i % 20 decides. Group 90 must match the loop's 12
        // vertices.
        case 5: case 6: {
            dxf += Pair(0, "LWPOLYLINE") + head + Pair(100, "AcDbPolyline") + Pair(90, "12")
                + Pair(70, i % 20 < 10 ? "1" : "0") + Pair(43, "0");
            for (int k = 0; k < 12; ++k) {
                dxf += Pair(10, Num(x + 20.0 * r.Next())) + Pair(20, Num(y + 20.0 * r.Next()));
                if (k % 3 == 0)
                    dxf += Pair(42, Num(r.Next() - 0.5));
            }
            break;
        }
        // Groups 11 and 21 give the major axis end relative to the centre, and 40 the minor to
        // major ratio. Entity 7 is a full ellipse, 17 an elliptical arc ending at 1 to 5 radians.
        case 7:
            dxf += Pair(0, "ELLIPSE") + head + Pair(100, "AcDbEllipse") + Pair(10, Num(x)) + Pair(20, Num(y))
                + Pair(30, "0") + Pair(11, Num(5.0 + 5.0 * r.Next())) + Pair(21, Num(5.0 * r.Next())) + Pair(31, "0")
                + Pair(40, Num(0.2 + 0.7 * r.Next())) + Pair(41, "0")
                + Pair(42, i % 20 < 10 ? "6.283185307179586" : Num(1.0 + 4.0 * r.Next()));
            break;
        default: {
            // A clamped uniform cubic of 24 points, as CAD programs fit them.
            dxf += Pair(0, "SPLINE") + head + Pair(100, "AcDbSpline") + Pair(210, "0") + Pair(220, "0")
                + Pair(230, "1") + Pair(70, "8") + Pair(71, "3") + Pair(72, "28") + Pair(73, "24") + Pair(74, "0")
                + Pair(42, "0.0000001") + Pair(43, "0.0000001");
            // 24 control points plus degree 3 plus 1 make 28 knots: four 0s, then 1 to 20, then
            // four 21s. The repeated ends clamp the curve to its first and last points.
            for (int k = 0; k < 28; ++k)
                dxf += Pair(40, Num(std::min(std::max(k - 3, 0), 21)));
            for (int k = 0; k < 24; ++k)
                dxf += Pair(10, Num(x + 2.0 * k)) + Pair(20, Num(y + 20.0 * r.Next())) + Pair(30, "0");
            break;
        }
        }
    }
    dxf += Pair(0, "ENDSEC") + Pair(0, "EOF");
    return dxf;
}

}  // namespace dxfbench
