#pragma once

#include <QVector>
#include <cmath>
#include <memory>
#include <vector>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "foundation/curvemath.h"

// Layer settings with their own entries (layer numbers 0, 1, 2 ...).
struct TestLayers {
    explicit TestLayers(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            entries.push_back(std::make_unique<LayerEntry>());
            entries.back()->index = i;
            settings.push_back(std::make_unique<CutSetting>());
            settings.back()->SetLayerEntry(entries.back().get());
        }
    }
    CutSetting* operator[](int i) const { return settings[size_t(i)].get(); }

    std::vector<std::unique_ptr<LayerEntry>> entries;
    std::vector<std::unique_ptr<CutSetting>> settings;
};

inline std::unique_ptr<PathShape> PolylinePath(const QVector<Point2>& points, bool closed, CutSetting* layer)
{
    auto path = std::make_unique<PathShape>();
    path->layer = layer;
    for (const Point2& p : points)
        path->AddVertex(PathVertex::Line(p));
    const int n = points.size();
    for (int i = 0; i + 1 < n; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    if (closed && n > 1)
        path->AddPrim(PathPrim::LineType, n - 1, 0);
    return path;
}

// An axis-aligned square with its lower-left corner at (x, y), counter-clockwise.
inline std::unique_ptr<PathShape> SquarePath(float x, float y, float side, CutSetting* layer)
{
    return PolylinePath({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true, layer);
}

// A circle of four Bezier quarter arcs, counter-clockwise.
inline std::unique_ptr<PathShape> CirclePath(float cx, float cy, float r, CutSetting* layer)
{
    QVector<Point2> arc;
    ArcToBeziers(Point2(cx, cy), r, 0.0f, 6.2831853f, arc);
    auto path = std::make_unique<PathShape>();
    path->layer = layer;
    const int pieces = arc.size() / 4;
    for (int k = 0; k < pieces; ++k)
        path->AddVertex(PathVertex::Line(arc[k * 4]));
    for (int k = 0; k < pieces; ++k) {
        const int next = (k + 1) % pieces;
        path->verts.Edit(k).SetC0(arc[k * 4 + 1]);
        path->verts.Edit(next).SetC1(arc[k * 4 + 2]);
        path->AddPrim(PathPrim::BezierType, k, next);
    }
    return path;
}

// Every path at or below a result shape.
inline QVector<PathShape*> ResultPaths(Shape* shape)
{
    QVector<PathShape*> out;
    if (!shape)
        return out;
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            out += ResultPaths(c);
    } else if (shape->GetType() == ShapeType::Path) {
        out.append(static_cast<PathShape*>(shape));
    }
    return out;
}

// Shoelace area of a closed line-only path, computed here rather than by
// the path, over its vertices in prim order.
inline double PolygonArea(const PathShape& path)
{
    double sum = 0.0;
    for (const PathPrim& p : path.prims) {
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum * 0.5;
}

// Net area of a result: outlines count positive, holes negative.
inline double NetArea(Shape* shape)
{
    double sum = 0.0;
    for (PathShape* p : ResultPaths(shape))
        sum += PolygonArea(*p);
    return sum;
}
