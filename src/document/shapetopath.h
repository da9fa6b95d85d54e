#pragma once

#include <memory>

#include "foundation/matrix2x3.h"

class Shape;

// Converts any shape into flat line paths in world coordinates followed by
// `matrix`, curves flattened within the tolerance: a path for a simple
// shape, a new group of converted children for a group, and a new group of
// the converted grid copies for a virtual array (the copies exist only while
// they are converted). New groups record the source's parent as their
// source group and carry the derived-cut-path mark. The caller owns the
// result; null for no shape.
std::unique_ptr<Shape> ShapeToPath(Shape* shape, float tolerance, const Matrix2x3& matrix);
std::unique_ptr<Shape> ShapeToPath(Shape* shape, float tolerance);
