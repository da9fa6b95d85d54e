#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/point2.h"

class Shape;
struct GalvoRotarySettings;

// One band of a rotary job: the part of the design marked while the rotary
// holds one position. Band coordinates run along the rotary design axis and
// are measured from the work-area centre on that axis; lengths in mm,
// motor positions in whole steps. Owns the cut pieces it was given.
struct RotarySlice
{
    float start = 0;
    float end = 0;
    float centre = 0;
    int32_t steps = 0;
    float snappedCentre = 0;
    float snapOffset = 0;
    QList<Shape*> shapes;                             // what is marked
    std::vector<std::unique_ptr<Shape>> ownedShapes;  // pieces made for this slice

    // Moves the other slice's shapes and pieces to the end of this one's.
    void Absorb(RotarySlice& other);
};

// A framing band: the slice's position and the convex outline to trace, in
// work-area millimetres.
struct FrameSlice
{
    RotarySlice slice;
    QVector<Point2> outline;
};

// The geometry of the rotary and where it stands, as one run sees it.
struct RotaryGeometry
{
    float circumference = 0;   // surface travel of one motor revolution
    float stepsPerRev = 0;
    bool reverse = false;
    int32_t position = 0;      // current motor position P
    int32_t wrapModulus = 0;
    float workCentre = 0;      // W: half the work area on the axis
    bool alongX = true;        // the design's X runs around the cylinder
};

namespace RotaryPlanning {

constexpr float kPi = 3.1415927f;

// Why the settings cannot drive a rotary run (no whole motor step per
// revolution, no diameter), or empty when they can.
QString SettingsProblem(const GalvoRotarySettings& settings);

// S × round(131072 / S) with S the whole steps per revolution (a multiple
// of the revolution near 2^17 steps); 0 when there is not one whole step.
int32_t WrapModulus(float stepsPerRev);

// The geometry for `settings` with the rotary at `position` and the work
// area `workWidth` × `workHeight`.
RotaryGeometry MakeGeometry(const GalvoRotarySettings& settings, int32_t position, float workWidth,
                            float workHeight);

// Fills centre, steps, snappedCentre and snapOffset from start and end: the
// centre is snapped toward zero to a whole motor step and the target is
// kept within one wrap modulus of zero.
void ComputeSlicePosition(RotarySlice& slice, const RotaryGeometry& geometry);

// The design coordinate on the rotary axis that the slice's job puts at the
// centre of the lens field, so that its snapped centre lands on
// `outputCentre`.
float MarkingCentre(const RotarySlice& slice, const RotaryGeometry& geometry, float outputCentre);

struct PlanOptions
{
    float split = 5;          // effective band width E
    float overlap = 0.1f;
    float maxShapeSize = 20;
    bool splitByShape = false;
    bool runWholeSlice = false;
    // The layer-order group of an output shape; null: all in group 0.
    std::function<int(Shape*)> groupOf;
};

struct Plan
{
    std::vector<RotarySlice> slices;
    bool hasExtent = false;   // false: no path shape in the plan
    float boundsStart = 0;    // along the axis, design coordinates
    float boundsLength = 0;
};

// Cuts the plan's output shapes into the ordered slices of a run.
Plan PlanSlices(const QList<Shape*>& shapes, const RotaryGeometry& geometry, const PlanOptions& options);

// Framing: segments per revolution so that a chord strays at most 1.5 mm
// from the surface (at least 3), and the band width from them.
int FrameSegments(float diameter);
float FrameBandWidth(float diameter, float splitSize);

// The framing slices of paths (design coordinates): bands of the framing
// width from the paths' extent, each with the convex outline of the
// paths' parts in it, moved along the axis so that its snapped centre lies
// at `outputCentre`. Empty outlines are kept.
std::vector<FrameSlice> PlanFrameSlices(const QList<Shape*>& paths, const RotaryGeometry& geometry,
                                        float bandWidth, float outputCentre);

} // namespace RotaryPlanning
