#pragma once

#include <QList>

#include "foundation/matrix2x3.h"
#include "foundation/rect2.h"

class Shape;

// What a job leaves out of a design placed in machine coordinates when
// shapes outside the machine's work area are not to be sent.
namespace OutOfBounds {

// How far a shape may poke out of the work area and still count as inside (mm).
constexpr float kTolerance = 0.0002f;

// Whether `r` reaches past any side of `area` (no tolerance).
bool IsOutside(const Rect2& r, const Rect2& area);

// Removes from `shapes` every shape that is not wholly inside `area`,
// measured under `outputTransform` with shapes on non-output layers
// included and unframed tool layers left out; a shape with nothing to
// measure goes too. A group that is not wholly inside gives its members
// that are (searching member groups); a single shape that touches the area
// without lying inside, and every such group member, counts as crossing.
// Returns the crossing count; shapes wholly outside go silently.
int LeaveOutShapes(QList<Shape*>& shapes, const Rect2& area, const Matrix2x3& outputTransform);

} // namespace OutOfBounds
