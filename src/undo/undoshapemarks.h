#pragma once

class Shape;

// The two ways the records mark a shape they edited.
namespace UndoShapeMarks {

// Its own geometry changed (outline, sizes): content bits, changed mark,
// parents told.
void MarkChanged(Shape* shape);
// Its placement changed, then its own geometry: both marks, so that the
// outline is rebuilt as well as the bounds.
void MarkResized(Shape* shape);

} // namespace UndoShapeMarks
