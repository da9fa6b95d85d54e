#pragma once

#include <QtGlobal>

#include "foundation/point2.h"

class Shape;

// Kinds of snap points the shapes offer. The canvas's snapping adds kinds of
// its own (grid points and others).
namespace SnapKind {
enum Value : qint32 {
    SnapCenter = 1,
    SnapVertex = 2,
    SnapControlStart = 4,  // c0 of a Bezier prim's start vertex
    SnapControlEnd = 5,    // c1 of a Bezier prim's end vertex
    SnapOnOutline = 6,     // nearest point of a segment or curve
    SnapMidpoint = 7,
};
} // namespace SnapKind

// Option bits of Shape::FindNearestPoint. Bits the snapping code uses for
// itself are ignored by the shapes.
namespace SnapOption {
enum Value : qint32 {
    NoCenter = 0x0002,
    NoVertices = 0x0004,
    NoControlPoints = 0x0008,
    NoNearest = 0x0040,
    NoMidpoints = 0x0080,
    NoGroups = 0x2000,
    SkipLocked = 0x4000,
};
} // namespace SnapOption

// One snap point offered by a shape, in world coordinates.
struct SnapCandidate {
    Point2 position;
    qint32 kind = 0;
    qint32 index = -1;       // vertex or prim index into `shape`'s path; -1 for none
    Shape* shape = nullptr;  // the path the index refers to; null for none
    float extra = 1.0e26f;   // carried unchanged by the snapping code
};
