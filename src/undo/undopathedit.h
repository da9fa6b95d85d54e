#pragma once

class PathShape;
class Shape;

// Small steps the path records share.
namespace UndoPathEdit {

// Content-change cache bits, changed mark, parents told.
void MarkChanged(Shape* shape);
// Rebuilds the path's bounds now.
void RebuildBounds(PathShape* path);
// Moves vertex i to index (i + amount + count) modulo count and renumbers the
// prims the same way; 0 changes nothing.
void RotateVertices(PathShape* path, int amount);
// Lowers (delta -1) or raises (+1) every prim vertex index at or above `from`.
void ShiftPrimIndices(PathShape* path, int from, int delta);

} // namespace UndoPathEdit
