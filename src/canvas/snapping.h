#pragma once

#include <QtGlobal>

#include "foundation/point2.h"

class Shape;

// What a snap found: the point and where it came from. An empty result has
// no shape, index -1, kind 0, sub-index -1, no path and the distance 1e26.
struct SnapResult {
    Shape* shape = nullptr;
    qint32 index = -1;
    Point2 point;
    qint32 kind = 0;       // SnapKind (below)
    qint32 subIndex = -1;  // guides: the alignment code | 0xA0; grid: -1
    Shape* path = nullptr;
    float distance = 1.0e26f;

    bool Found() const { return kind != 0; }
};

// Kinds of snap points. 1 to 7 are the shapes' own (document/snapcandidate.h);
// the canvas adds the rest.
namespace SnapKinds {
enum : qint32 {
    None = 0,
    Center = 1,
    Vertex = 2,
    ControlStart = 4,
    ControlEnd = 5,
    OnSegment = 6,
    Midpoint = 7,
    Intersection = 8,
    Grid = 9,
    GuideY = 10,     // aligned in y: a horizontal guide line
    GuideX = 11,     // aligned in x: a vertical guide line
    GuideBoth = 12,
};
}  // namespace SnapKinds

// Option bits the snapping adds to the shapes' own (SnapOption).
namespace SnapFlags {
enum : qint32 {
    SkipEditedStartHandle = 0x10,
    SkipEditedEndHandle = 0x20,
    NoGrid = 0x200,
    SkipLocked = 0x4000,
    AltDoesNotWiden = 1 << 30,
};
}  // namespace SnapFlags

// A segment of a shape's outline picked near a point.
struct SegmentHit {
    qint32 prim = -1;
    float t = 0.0f;
    Shape* shape = nullptr;
};

// A node or one of its handles picked near a point: part 7 the node itself,
// 2 its outgoing handle, 4 its incoming handle.
struct NodeRef {
    qint32 vertex = -1;
    qint32 part = 0;
    Shape* shape = nullptr;
    float v[6] = {0, 0, 0, 0, 0, 0};  // position, outgoing handle, incoming handle
};

// Snaps the point in place to the grid and to key points and crossings of
// the document's shapes. Pixel radii follow the canvas's current scale, so a
// snap feels the same at every zoom. `edited` (with its vertex c and segment
// d) is the shape being edited: it never attracts the vertex being moved,
// and with c and d both -1 it attracts nothing.
void SnapPoint(Point2& point, bool objectSnap, bool gridSnap, Shape* edited, int c, int d, SnapResult* result,
               qint32 flags, bool excludeSelected);
// SnapPoint with object and grid snapping as the preferences say.
void SnapPointByPreferences(Point2& point, Shape* edited, int c, int d, SnapResult* result, qint32 flags,
                            bool excludeSelected);
// Lines the point up with the edges and centres of the shapes' bounds.
void FindPointAlignment(bool excludeSelected, const Point2& p, SnapResult& result);

// The nearest segment of one shape's outline closer than q (mm); q becomes
// that distance.
bool FindNearestSegmentOfShape(const Point2& p, Shape* shape, SegmentHit& hit, float& q);
// Of the segments that start or end at vertex i, the one nearest p below q.
bool FindSegmentAtVertex(Shape* shape, int i, const Point2& p, float q, int& segment);
// Radii in pixels (0 or less: the handle size); the result is the distance in
// mm, or 1e26 when nothing lies that near.
float FindNearestSegment(const Point2& p, SegmentHit& hit, float radiusPx);
float FindNearestSelectedSegment(const Point2& p, SegmentHit& hit, float radiusPx, bool pathsOnly, bool groups);
void FindNearestNode(const Point2& p, Shape* shape, NodeRef& node, float& q2);
float FindNearestSelectedNode(const Point2& p, NodeRef& node, float radiusPx, bool moreKinds);

// Keeps a vector horizontal, vertical or diagonal, whichever is nearest.
Point2 ConstrainTo45Degrees(const Point2& v);
