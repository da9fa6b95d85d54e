#pragma once

#include <QPainterPath>
#include <initializer_list>
#include <memory>

#include "document/pathshape.h"

// Builds paths from compact descriptions: nodes by position (line-only
// handles) and prims as {type, p0, p1}.
inline std::unique_ptr<PathShape> MakePath(std::initializer_list<Point2> nodes,
                                           std::initializer_list<PathPrim> prims)
{
    auto path = std::make_unique<PathShape>();
    for (const Point2& p : nodes)
        path->AddVertex(PathVertex::Line(p));
    for (const PathPrim& p : prims)
        path->AddPrim(p.type, p.p0, p.p1);
    return path;
}

// An open polyline through the points.
inline std::unique_ptr<PathShape> Polyline(std::initializer_list<Point2> nodes, bool closed = false)
{
    auto path = std::make_unique<PathShape>();
    for (const Point2& p : nodes)
        path->AddVertex(PathVertex::Line(p));
    const int n = int(nodes.size());
    for (int i = 0; i + 1 < n; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    if (closed)
        path->AddPrim(PathPrim::LineType, n - 1, 0);
    return path;
}

// The same outline as a QPainterPath in world coordinates (an independent
// answer for bounds and areas).
inline QPainterPath ToPainterPath(const PathShape& path)
{
    QPainterPath out;
    const Matrix2x3 w = path.GetWorldMatrix();
    int lastEnd = -1;
    for (const PathPrim& p : path.prims) {
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        const Point2 pa = w.Map(a.Pos());
        const Point2 pb = w.Map(b.Pos());
        if (p.p0 != lastEnd)
            out.moveTo(pa.x, pa.y);
        if (p.IsBezier()) {
            const Point2 c0 = w.Map(a.C0());
            const Point2 c1 = w.Map(b.C1());
            out.cubicTo(c0.x, c0.y, c1.x, c1.y, pb.x, pb.y);
        } else {
            out.lineTo(pb.x, pb.y);
        }
        lastEnd = p.p1;
    }
    return out;
}
