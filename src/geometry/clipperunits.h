#pragma once

#include <polyclipping/clipper.hpp>

#include "foundation/point2.h"

// Conversion between millimetres and Clipper's integer units. Clipper is
// built here with 64-bit coordinates, so values are rounded to 64 bits: a
// 32-bit round would wrap past about a million millimetres at 2048 units per
// millimetre. Values beyond Clipper's own range are pinned to its edge and
// a value that is not a number becomes 0, so no input makes Clipper throw.
namespace ClipperUnits {

ClipperLib::cInt Round(double value);
ClipperLib::IntPoint ToPoint(const Point2& p, double scale);
Point2 FromPoint(const ClipperLib::IntPoint& p, double scale);

} // namespace ClipperUnits
