#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "document/pathshape.h"
#include "document/shapetosubpaths.h"
#include "foundation/point2.h"
#include "translators/dxf/dxftranslator.h"
#include "translatortestsupport.h"

// Group pairs as a DXF file holds them, one "code\nvalue\n" each.
inline QByteArray DxfPairs(const std::vector<std::pair<int, QByteArray>>& pairs)
{
    QByteArray out;
    for (const auto& p : pairs)
        out += QByteArray::number(p.first) + '\n' + p.second + '\n';
    return out;
}

// A file of one ENTITIES section around the given pairs.
inline QByteArray DxfEntities(const QByteArray& body)
{
    return DxfPairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body + DxfPairs({{0, "ENDSEC"}, {0, "EOF"}});
}

// One group pair of a file, and a file's pairs read here without the
// product's reader (code and value trimmed).
struct DxfGroup {
    int code;
    QByteArray value;
};

inline QVector<DxfGroup> DxfGroupsOf(const QByteArray& file)
{
    QVector<DxfGroup> out;
    const QList<QByteArray> lines = file.split('\n');
    for (int i = 0; i + 1 < lines.size(); i += 2)
        out.append({lines[i].trimmed().toInt(), lines[i + 1].trimmed()});
    return out;
}

inline std::unique_ptr<Shape> ImportDxf(const QByteArray& bytes, DXFTranslator* translator = nullptr)
{
    DXFTranslator own;
    DXFTranslator& t = translator ? *translator : own;
    t.quiet = true;
    return std::unique_ptr<Shape>(t.Import(bytes.constData(), bytes.size()));
}

using DxfPolyline = QVector<Point2>;

// One outline written by another program as "x y x y ..." on a line.
inline DxfPolyline ParseDxfOutline(const QByteArray& line)
{
    const QList<QByteArray> numbers = line.simplified().split(' ');
    DxfPolyline poly;
    for (int i = 0; i + 1 < numbers.size(); i += 2)
        poly.append(Point2(numbers[i].toFloat(), numbers[i + 1].toFloat()));
    return poly;
}

// The outlines of a file of such lines among the test data.
inline QVector<DxfPolyline> ReadDxfOutlines(const QString& relative)
{
    QVector<DxfPolyline> out;
    for (const QByteArray& line : ReadTestFile(relative).split('\n')) {
        const DxfPolyline poly = ParseDxfOutline(line);
        if (!poly.isEmpty())
            out.append(poly);
    }
    return out;
}

// Every outline of a shape tree flattened in document coordinates.
inline QVector<DxfPolyline> DxfOutlines(Shape* shape, float tolerance = 0.002f)
{
    QVector<DxfPolyline> out;
    if (!shape)
        return out;
    std::vector<std::unique_ptr<PathShape>> paths;
    ShapeToSubpaths(shape, paths, tolerance);
    for (const std::unique_ptr<PathShape>& path : paths) {
        const Matrix2x3 m = path->GetWorldMatrix();
        for (const PathPrim& prim : path->prims) {
            DxfPolyline line;
            line << m.Map(path->verts[prim.p0].Pos()) << m.Map(path->verts[prim.p1].Pos());
            out.append(line);
        }
    }
    return out;
}

inline double DxfDistanceToSegment(const Point2& p, const Point2& a, const Point2& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(double(a.x) + t * dx - p.x, double(a.y) + t * dy - p.y);
}

// The largest distance from a point of `from` (its vertices, and with
// `midpoints` the middles of its segments) to the nearest segment of `to`.
inline double DxfDirectedDistance(const QVector<DxfPolyline>& from, const QVector<DxfPolyline>& to,
                                  bool midpoints = true)
{
    double worst = 0.0;
    auto nearest = [&](const Point2& p) {
        double best = 1e300;
        for (const DxfPolyline& line : to) {
            if (line.size() == 1)
                best = std::min(best, DxfDistanceToSegment(p, line[0], line[0]));
            for (int i = 1; i < line.size(); ++i)
                best = std::min(best, DxfDistanceToSegment(p, line[i - 1], line[i]));
        }
        return best;
    };
    for (const DxfPolyline& line : from) {
        for (int i = 0; i < line.size(); ++i) {
            worst = std::max(worst, nearest(line[i]));
            if (i > 0 && midpoints)
                worst = std::max(worst, nearest((line[i - 1] + line[i]) * 0.5f));
        }
    }
    return worst;
}

// Between our outlines and another reader's points of the true curves
// (whose chords may lie off the curve by that reader's flattening).
inline double DxfHausdorff(const QVector<DxfPolyline>& ours, const QVector<DxfPolyline>& curvePoints)
{
    return std::max(DxfDirectedDistance(ours, curvePoints), DxfDirectedDistance(curvePoints, ours, false));
}
