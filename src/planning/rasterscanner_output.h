#pragma once

#include "document/pathvertex.h"
#include "foundation/matrix2x3.h"

// Helpers shared by the raster scanner's emitters.

// A scan path vertex: the power factor in both control points, the flag
// byte marking the first vertex of a scan line.
PathVertex ScanVertex(const Point2& p, float value, bool lineStart);

// Maps positions along one scan line to the document. On axis-aligned scans
// the line's constant coordinate is computed once, so the line stays
// exactly straight.
class ScanLineMapper {
public:
    ScanLineMapper(const Matrix2x3& inverse, float lineY, bool horizontal, bool vertical);
    Point2 operator()(float x) const;

private:
    const Matrix2x3& inverse;
    float y;
    bool horizontal;
    bool vertical;
    float fixed = 0.0f;
};
