#pragma once

#include <QPainterPath>

#include "foundation/matrix2x3.h"

class PathShape;

// Appends a QPainterPath to a path: every point (x, y) becomes m applied to
// (x * scaleX, y * scaleY). A sub-path that ends exactly on its start point
// is closed onto its first vertex instead of doubling it.
void AppendPainterPath(PathShape& outline, const QPainterPath& path, float scaleX, float scaleY,
                       const Matrix2x3& m);

// Room in the outline's lists for `elements` path elements more, and for
// `linesAfter` further lines like them: an outline built line by line (a
// long text) is then not copied into larger lists as it grows. Only the
// room is taken; pages that are never written are never touched.
void ReserveForLines(PathShape& outline, int elements, int linesAfter);

// Closes the sub-path from vertex `first` to `current` (the last vertex
// appended) when it ends exactly on its start: the first vertex takes the
// last one's incoming handle and the last vertex goes.
void CloseSubpathOnFirst(PathShape& outline, int first, int& current);
