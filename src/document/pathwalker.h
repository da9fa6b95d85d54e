#pragma once

#include "foundation/matrix2x3.h"
#include "foundation/point2.h"

class PathShape;
class Shape;

// A cursor that moves along a shape's outline by distance and tells where it
// stands and which way the outline runs there. Document coordinates are the
// outline's coordinates mapped by the shape's world matrix.
//
// A walker lives on its caller's stack for one walk and owns nothing; it is
// valid only while the outline's prim and vertex lists stay unchanged.
class PathWalker
{
public:
    // No path, all numbers 0, jumped set.
    PathWalker() = default;
    // Stands at the start of the shape's first prim; jumped set, wrap off.
    explicit PathWalker(Shape* shape);

    // Moves along the prims taken as straight chords, in the outline's own
    // coordinates. False when it passed the last prim (it keeps walking from
    // prim 0) or when a negative distance is refused.
    bool Advance(float distance, bool allowNegative = false);
    // Moves along line and curve prims in document coordinates. False when
    // the outline ended (without wrap: the walker then stands on prim 0), on
    // a prim that is neither line nor curve, or when a wrapping walk finds
    // nothing of any length to walk on.
    bool AdvanceOnCurves(float distance, bool allowNegative = false);
    // Jumps to the start of the next prim; false when it wrapped to prim 0.
    bool NextPrim();
    // The current prim's length in document coordinates (0 for a prim that is
    // neither line nor curve).
    float PrimLength() const;
    // The current position in document coordinates; the output is left
    // alone on a prim that is neither line nor curve.
    void GetPoint(Point2& out) const;
    // The current position and the outline's direction there (not
    // normalised).
    void GetPointAndTangent(Point2& point, Point2& tangent) const;
    // The end of the last prim and the direction there.
    void GetEndPointAndTangent(Point2& point, Point2& tangent) const;

    PathShape* path = nullptr;  // not owned
    float distanceWalked = 0.0f; // straight prims and Advance only
    float alongPrim = 0.0f;      // from the current prim's start
    float fraction = 0.0f;       // a line: alongPrim / length; a curve: its parameter
    int primIndex = 0;
    bool jumped = true;          // the last move crossed a gap between prims
    bool wrap = false;           // AdvanceOnCurves goes on from prim 0 after the last

private:
    int PrimCount() const;
    // The prim's points in document coordinates: two for a line, four for a
    // curve; 0 for another kind or an index out of range.
    int MappedPoints(int prim, Point2 out[4]) const;
    // Whether stepping from prim `from` to prim `to` crosses a gap.
    bool IsGap(int from, int to) const;
    void PointAndTangentOn(int prim, float f, Point2& point, Point2* tangent) const;

    Matrix2x3 matrix;
};
