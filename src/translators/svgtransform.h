#pragma once

#include "foundation/matrix2x3.h"

class QString;

// An element's "transform" attribute text (translate, scale, rotate, skewX,
// skewY, matrix, in SVG order) as a matrix; the identity for empty text.
// Reading stops at the first entry it does not know, keeping the entries
// before it.
Matrix2x3 ParseSVGTransform(const QString& text);
