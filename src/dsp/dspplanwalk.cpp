/*
 * Walks a cut plan for an encoder and converts its lengths, powers and angles to controller
 * numbers. VisitShapes filters the plan and hands each usable path to a callback, which can ask
 * LayerTracker whether the layer state differs from the path remembered last. WalkPrimitives and
 * WalkOvercut then drive a PrimitiveSink in a fixed order: move, prepare, cut. The walk holds no
 * position of its own; the sink has to know where the head is.
 */
#include "dsp/dspplanwalk.h"

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "dsp/dsptrace.h"
#include "gcode/joboutputoptions.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace DspWalk {

qint32 ToMicrons(float mm)
{
    const float product = mm * 1000.0f;
    return static_cast<qint32>(std::lround(product));
}

quint16 PowerValue(float percent)
{
    const float product = percent * 163.83f;
    quint16 value = static_cast<quint16>(std::lround(product));
    // Zero is raised too: 0 % gives 16, and so does 0.05 %, which rounds to 8.
    if (value < 16)
        value = 16;
    return value;
}

quint16 RasterPower(float factor) { return static_cast<quint16>(std::lround(factor * 16383.0f)); }

int ScanModeCode(const CutSetting& layer, float angle, bool tablePairing)
{
    const SubLayer& sub = layer.GetSubLayer();
    if (layer.HasLine() || sub.type == CutType::OffsetFill)
        return 0;
    // One turn is added or taken off at most, which brings angles within a turn of that range into
    // (-180, 180]: 270 becomes -90 and counts as vertical, -180 becomes 180 and counts as
    // horizontal.
    float a = angle;
    if (a > 180.0f)
        a -= 360.0f;
    if (a <= -180.0f)
        a += 360.0f;
    constexpr float eps = 0.00001f;
    const bool bidir = sub.bidir;
    if (std::fabs(a) < eps || std::fabs(a - 180.0f) < eps)
        return tablePairing ? (bidir ? 2 : 1) : (bidir ? 1 : 2);
    if (std::fabs(a - 90.0f) < eps || std::fabs(a + 90.0f) < eps)
        return tablePairing ? (bidir ? 4 : 3) : (bidir ? 3 : 4);
    return 0;
}

float VertexFactor(const PathShape& path, int vertex) { return path.verts[vertex].c0x; }

bool HasVariablePower(const PathShape& path)
{
    for (int i = 0; i < path.verts.Size(); ++i) {
        if (path.verts[i].c0x != 1.0f)
            return true;
    }
    return false;
}

bool FitsRelative(qint32 dx, qint32 dy) { return std::abs(dx) < kRelativeLimit && std::abs(dy) < kRelativeLimit; }

void VisitShapes(const QList<Shape*>& shapes, const JobOutputOptions& options, bool skipEmpty,
                 const std::function<void(const ShapeVisit&)>& visit)
{
    // Both the search for the last shape and the visiting loop use this one test, so the shape
    // flagged as last is one that really gets visited.
    auto usable = [&](int index) -> PathShape* {
        Shape* shape = shapes.at(index);
        if (!shape)
            return nullptr;
        if (options.resumeEnabled && index < options.resumeShape)
            return nullptr;
        if (shape->GetType() != ShapeType::Path)
            return nullptr;
        auto* path = static_cast<PathShape*>(shape);
        if (!path->layer)
            return nullptr;
        if (skipEmpty && (path->prims.IsEmpty() || path->verts.IsEmpty()))
            return nullptr;
        return path;
    };
    // Found before the first visit, because a callback must know while it handles a shape whether
    // another follows.
    int lastUsable = -1;
    for (int i = shapes.size() - 1; i >= 0; --i) {
        if (usable(i)) {
            lastUsable = i;
            break;
        }
    }
    for (int i = 0; i < shapes.size(); ++i) {
        Shape* shape = shapes.at(i);
        if (shape && shape->GetType() != ShapeType::Path && !(options.resumeEnabled && i < options.resumeShape)) {
            DSP_TRACE << "hit a non-path shape during output";
            continue;
        }
        PathShape* path = usable(i);
        if (!path)
            continue;
        ShapeVisit v;
        v.index = i;
        v.path = path;
        // Only the resume shape starts part-way; later ones keep the zero defaults. Negative
        // resume values count as 0.
        if (options.resumeEnabled && i == options.resumeShape) {
            v.firstPass = std::max(0, options.resumePass);
            v.firstPrimitive = std::max(0, options.resumePrimitive);
        }
        v.last = i == lastUsable;
        visit(v);
    }
}

// Needs a path with a layer once something is remembered, which VisitShapes ensures for the paths
// it hands out. Settings are compared by address and angles exactly, so two equal settings stored
// apart still make a block due.
bool LayerTracker::Due(const PathShape& path) const
{
    if (!known)
        return true;
    const CutSetting* next = path.layer;
    return next != layer || (next->subLayerIndex > 0) != split || path.scanAngle != angle ||
           path.HasOutputFlag(PathShape::IsRasterOutput) != raster;
}

void LayerTracker::Remember(const PathShape& path)
{
    known = true;
    layer = path.layer;
    // Only whether the index is above zero is kept; a step from sub-layer 1 to 2 shows through the
    // setting's address instead.
    split = path.layer && path.layer->subLayerIndex > 0;
    angle = path.scanAngle;
    raster = path.HasOutputFlag(PathShape::IsRasterOutput);
}

void WalkPrimitives(const PathShape& path, int first, PrimitiveSink& sink)
{
    const int count = path.prims.Size();
    // A start at or past the count makes no sink call at all.
    for (int i = std::max(0, first); i < count; ++i) {
        sink.MoveToStart(path, i);
        sink.BeforeCut(path, i);
        sink.CutTo(path, i, path.verts[path.prims[i].p1].Pos());
    }
}

// Example: on a square with 10 mm sides an overcut of 12 mm cuts side 0 whole (12000 - 10000
// leaves 2000), then side 1 up to 2000 / 10000 = 0.2 of its length.
void WalkOvercut(const PathShape& path, float overcutMm, PrimitiveSink& sink)
{
    const int count = path.prims.Size();
    if (count == 0)
        return;
    float remaining = overcutMm * 1000.0f;
    float lap = 0.0f;
    int i = 0;
    while (remaining > 0.0f) {
        const Point2 start = path.verts[path.prims[i].p0].Pos();
        const Point2 end = path.verts[path.prims[i].p1].Pos();
        sink.MoveToStart(path, i);
        // Lengths in µm, as the remaining length.
        const float length = (end - start).Length() * 1000.0f;
        Point2 target = end;
        // When the rest equals the length exactly, the other branch cuts to the end vertex and
        // leaves 0, which ends the loop.
        if (remaining < length) {
            target = Point2::Lerp(start, end, remaining / length);
            remaining = 0.0f;
        } else {
            remaining -= length;
        }
        lap += length;
        sink.BeforeCut(path, i);
        sink.CutTo(path, i, target);
        if (++i == count) {
            // A lap that cut nothing would never use the length up.
            if (lap <= 0.0f)
                break;
            lap = 0.0f;
            i = 0;
        }
    }
}

} // namespace DspWalk
