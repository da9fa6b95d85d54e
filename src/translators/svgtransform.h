#pragma once

#include "foundation/matrix2x3.h"

class QDomElement;

// The element's own "transform" attribute (translate, scale, rotate, matrix,
// in SVG order) as a matrix; the identity when it has none. Reading stops at
// the first entry it does not know, keeping the entries before it.
Matrix2x3 ParseSVGTransform(const QDomElement& element);
