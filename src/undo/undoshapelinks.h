#pragma once

class Document;
class Shape;

// The two-way link between a shape and the shape it depends on: a text and
// the path it follows, an image and its crop shape. The user carries the
// uses bit and points at the used shape; the used shape carries the used-by
// bit and points back; the document's link map holds the pair. Records that
// take one of the two out of the document cut the link and tie it again when
// they put the shape back.
namespace UndoShapeLinks {

// The shape the user depends on (a text's path, an image's crop shape) when
// the user has the uses bit; null otherwise.
Shape* UsedShapeOf(const Shape* user);
// The shape that depends on `used` when it has the used-by bit; else null.
Shape* UserOf(const Shape* used);

// Cuts the link from both sides and drops it from the link map (when a
// document is given); the user is marked changed.
void Unlink(Document* document, Shape* user, Shape* used);
// Ties the link again from both sides and enters it in the link map; the
// user is marked changed (an image, whose crop changes its picture, is
// marked geometry-dirty).
void Link(Document* document, Shape* user, Shape* used);

// The marking after a change of the shape's own content: content-change
// cache bits, changed mark, parents told.
void MarkChanged(Shape* shape);

} // namespace UndoShapeLinks
