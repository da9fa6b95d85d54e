#pragma once

#include "foundation/matrix2x3.h"

#include <QStringList>

class QString;

// An element's "transform" attribute text (translate, scale, rotate, skewX,
// skewY, matrix, in SVG order) as a matrix; the identity for empty text.
// Reading stops at the first entry it does not know, keeping the entries
// before it.
Matrix2x3 ParseSVGTransform(const QString& text);

// The parts of a transform text: split at runs of white space, parentheses
// and commas, empty parts left out (what a regular expression did, without
// its cost on every group of a drawing).
QStringList SplitSvgTransform(const QString& text);
