/*
 * Builds a cut plan in memory from layers and simple shapes. A layer has to be made first, because
 * every shape maker takes the raw pointer that AddLayer returns. The shape makers differ in how
 * they join vertices into prims, and all end in Adopt, which ties the path to its layer and hands
 * it to the plan. The plan takes ownership, so returned pointers must not be used after this
 * object is gone.
 */
#pragma once

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "foundation/point2.h"
#include "planning/cutbuilder.h"

#include <QVector>

#include <memory>

// A cut plan built by hand the way the cut builder leaves it: plan-owned
// settings, path entries of straight prims whose end vertex carries the
// power factor in c0x.
class DspJobPlan
{
public:
    // The setting sits on the heap, so the returned pointer stays good when plan.settings grows.
    // minPower is fixed at 10, whatever maxPower is.
    CutSetting* AddLayer(int type, float speed, float maxPower, int priority)
    {
        auto setting = std::make_unique<CutSetting>();
        SubLayer& sub = setting->GetSubLayer();
        sub.type = type;
        sub.speed = speed;
        sub.maxPower = maxPower;
        sub.minPower = 10.0f;
        setting->priority = priority;
        CutSetting* raw = setting.get();
        plan.settings.push_back(std::move(setting));
        return raw;
    }

    // factors[i] goes to vertex i and so acts on the prim that ends there: factors[0] matters only
    // to the closing prim of a closed path. Vertices beyond the list keep what PathVertex::Line
    // gave them.
    PathShape* AddPath(CutSetting* layer, const QVector<Point2>& points, bool closed, const QVector<float>& factors = {})
    {
        auto path = std::make_unique<PathShape>();
        for (int i = 0; i < points.size(); ++i) {
            PathVertex v = PathVertex::Line(points[i]);
            if (i < factors.size())
                v.c0x = factors[i];
            path->AddVertex(v);
        }
        // Four points give prims 0-1, 1-2 and 2-3, and closing adds 3-0. A single open point gives
        // no prim.
        for (int i = 0; i + 1 < points.size(); ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        if (closed)
            path->AddPrim(PathPrim::LineType, points.size() - 1, 0);
        return Adopt(std::move(path), layer);
    }

    PathShape* AddSquare(CutSetting* layer, float x, float y, float side)
    {
        return AddPath(layer, {Point2(x, y), Point2(x + side, y), Point2(x + side, y + side), Point2(x, y + side)},
                       true);
    }

    // Separate open outlines in one path: no primitive joins them.
    PathShape* AddOutlines(CutSetting* layer, const QVector<QVector<Point2>>& outlines)
    {
        auto path = std::make_unique<PathShape>();
        for (const QVector<Point2>& points : outlines) {
            // Reset for each outline, so that its first vertex is not joined to the last one of
            // the outline before.
            int previous = -1;
            for (const Point2& p : points) {
                const int v = path->AddVertex(PathVertex::Line(p));
                if (previous >= 0)
                    path->AddPrim(PathPrim::LineType, previous, v);
                previous = v;
            }
        }
        return Adopt(std::move(path), layer);
    }

    // Lit runs of one scan line, each a prim of its own, at their factors.
    PathShape* AddRaster(CutSetting* layer, const QVector<QPair<Point2, Point2>>& runs, const QVector<float>& factors)
    {
        auto path = std::make_unique<PathShape>();
        for (int i = 0; i < runs.size(); ++i) {
            // Runs share no vertices, so the dark gap between two runs has no prim.
            const int a = path->AddVertex(PathVertex::Line(runs[i].first));
            PathVertex end = PathVertex::Line(runs[i].second);
            end.c0x = factors.value(i, 1.0f);
            const int b = path->AddVertex(end);
            path->AddPrim(PathPrim::LineType, a, b);
        }
        path->SetOutputFlag(PathShape::IsRasterOutput, true);
        return Adopt(std::move(path), layer);
    }

    QVector<const CutSetting*> Layers() const
    {
        QVector<const CutSetting*> list;
        for (const auto& s : plan.settings)
            list.append(s.get());
        return list;
    }

    CutBuilder plan;

private:
    PathShape* Adopt(std::unique_ptr<PathShape> path, CutSetting* layer)
    {
        path->layer = layer;
        // Taken before the move below, which leaves path empty.
        PathShape* raw = path.get();
        plan.shapes.append(plan.AdoptEntry(std::move(path)));
        return raw;
    }
};
