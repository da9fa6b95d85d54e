#pragma once

#include "foundation/matrix2x3.h"

class BitmapShape;
class Shape;

// The crop link between a bitmap and the shape that crops it, as the crop
// records make and break it (bits, back pointer, the document's link map,
// notifications and the rebuilt picture).
namespace UndoCropLink {

void Attach(BitmapShape* bitmap, Shape* crop);
// Breaks the link and gives the bitmap the transform it had before.
void Detach(BitmapShape* bitmap, Shape* crop, const Matrix2x3& transform);

} // namespace UndoCropLink
