#pragma once

#include <memory>

#include "foundation/point2.h"

class PathShape;
class UndoGroup;
class UndoNode;

// Bending one segment of a path by dragging a point on it, and turning a
// straight segment into a curve that still follows the line: the two
// operations of the node edit tool that move the control points of the
// segment's end vertices. The drag is shared between the start's outgoing
// and the end's incoming control point by a weight taken from where the
// segment was grabbed, so that the grabbed point follows the mouse exactly.
class SegmentBend
{
public:
    // The weight of a bend grabbed at t: 0 up to t = 1/6 (only the start's
    // handle moves), 1 from 5/6 on (only the end's), smooth in between.
    static float BendWeight(float t);

    // Turns a straight segment into a curve with handles at its quarter
    // points. False, changing nothing, when it already is a curve. With
    // `group` the records go into a new group "Edit Line" handed back there
    // (not pushed); without it they are pushed as one step "Smooth Line".
    static bool MakeSegmentCurve(PathShape* path, int segment, std::unique_ptr<UndoGroup>* group);

    // Bends the segment (grabbed at t with weight w) by the page vector d,
    // from its state before the drag: a straight segment becomes a curve
    // first. Answers the applied record, to be kept as the drag's pending
    // record: an "Edit Line" group for a straight segment, otherwise one
    // vertex edit. Null for a segment that cannot be bent (t at an end, an
    // index outside the path).
    static std::unique_ptr<UndoNode> Bend(PathShape* path, int segment, float t, float w, const Point2& d);
};
