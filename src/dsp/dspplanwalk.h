#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>

class CutSetting;
class PathShape;
class Shape;
struct JobOutputOptions;
struct Point2;

// The walk over a cut plan that the three DSP job-file encoders share: which
// shapes are written, when a layer block is due, how passes, primitives and
// the overcut are traversed, how millimetres become controller units and
// when a relative command may stand for an absolute one. Each encoder writes
// its own bytes at the steps the walk calls it for.
namespace DspWalk {

// Relative commands carry deltas below this (µm) on both axes.
constexpr qint32 kRelativeLimit = 8000;

// round-half-away-from-zero of the float product mm x 1000.
qint32 ToMicrons(float mm);
// A power percentage as the controller's 14-bit value (16383 = 100 %),
// raised to at least 16.
quint16 PowerValue(float percent);
// A raster power factor as round(f x 16383); not raised.
quint16 RasterPower(float factor);
// Scan code of a layer block: 0 for a line or offset-fill layer or an angle
// that is neither horizontal nor vertical. `tablePairing` is the pairing of
// the Ruida layer table (horizontal 2 bidirectional / 1 one-way, vertical
// 4 / 3); the body's blocks use 1 / 2 and 3 / 4.
int ScanModeCode(const CutSetting& layer, float angle, bool tablePairing);
// Some vertex carries a power factor other than exactly 1.
bool HasVariablePower(const PathShape& path);
bool FitsRelative(qint32 dx, qint32 dy);
// The power factor a vertex carries (the first control-point slot).
float VertexFactor(const PathShape& path, int vertex);

// One shape the walk hands to an encoder: where its passes start when a
// job is resumed part-way, and whether no later shape is written.
struct ShapeVisit
{
    int index = 0;
    PathShape* path = nullptr;
    int firstPass = 0;
    int firstPrimitive = 0; // of the first pass; later passes start at 0
    bool last = false;
};

// Visits the plan's shapes in order: skips those before the resume shape,
// those that are not paths (with a debug line), shapes without a layer and,
// with `skipEmpty`, paths without primitives or vertices.
void VisitShapes(const QList<Shape*>& shapes, const JobOutputOptions& options, bool skipEmpty,
                 const std::function<void(const ShapeVisit&)>& visit);

// What makes a new layer block due: the setting, whether it is a split
// sub-layer, the scan angle and the raster flag of the previous shape.
class LayerTracker
{
public:
    bool Due(const PathShape& path) const;
    void Remember(const PathShape& path);
    void Forget() { known = false; layer = nullptr; }
    const CutSetting* Previous() const { return layer; }

private:
    bool known = false;
    const CutSetting* layer = nullptr;
    bool split = false;
    float angle = 0.0f;
    bool raster = false;
};

// The steps of one primitive as the encoder writes them.
class PrimitiveSink
{
public:
    virtual ~PrimitiveSink() = default;
    // Move to the primitive's start when the head is not there.
    virtual void MoveToStart(const PathShape& path, int prim) = 0;
    // Power changes and marks before the cut.
    virtual void BeforeCut(const PathShape& path, int prim) = 0;
    // Cut to `end` (the end vertex, or a point on the way in the overcut).
    virtual void CutTo(const PathShape& path, int prim, const Point2& end) = 0;
};

// One pass from primitive `first` to the last.
void WalkPrimitives(const PathShape& path, int first, PrimitiveSink& sink);
// The overcut of a closed shape: from primitive 0 on, around the shape
// again until `overcutMm` is cut, the last piece ending part-way. A lap
// that adds no length (every primitive of length 0) ends the walk.
void WalkOvercut(const PathShape& path, float overcutMm, PrimitiveSink& sink);

} // namespace DspWalk
