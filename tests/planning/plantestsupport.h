#pragma once

#include <initializer_list>
#include <memory>

#include "document/cutsetting.h"
#include "document/pathshape.h"
#include "foundation/point2.h"

// Small builders for plan fixtures.
namespace plantest {

// A polyline through the points; closed adds the edge back to the start.
inline std::unique_ptr<PathShape> Polyline(std::initializer_list<Point2> points, bool closed)
{
    auto path = std::make_unique<PathShape>();
    int first = -1;
    int prev = -1;
    for (const Point2& p : points) {
        const int v = path->AddVertex(PathVertex::Line(p));
        if (prev >= 0)
            path->AddPrim(0, prev, v);
        else
            first = v;
        prev = v;
    }
    if (closed && prev > first)
        path->AddPrim(0, prev, first);
    return path;
}

inline std::unique_ptr<PathShape> Square(float x, float y, float size, CutSetting* layer = nullptr)
{
    auto path = Polyline({Point2(x, y), Point2(x + size, y), Point2(x + size, y + size), Point2(x, y + size)}, true);
    path->layer = layer;
    return path;
}

// A setting with one sub-layer per cut type given, all switched on.
inline std::unique_ptr<CutSetting> Layer(std::initializer_list<int> types, int priority = 0)
{
    auto s = std::make_unique<CutSetting>();
    s->subLayers.clear();
    for (int t : types) {
        SubLayer sub;
        sub.type = t;
        s->subLayers.append(sub);
    }
    s->priority = priority;
    return s;
}

} // namespace plantest
