#pragma once

#include <memory>

#include "document/pathshape.h"

// The cached outline that rectangles, ellipses and polygons build on demand:
// a private path with no relations, in the primitive's local coordinates,
// carrying the primitive's transform.
class PrimitiveOutline {
public:
    // The quarter-circle handle factor, (sqrt(2) - 1) * 4 / 3 in single precision.
    static constexpr float Kappa = 0.5522847f;

    // Creates the outline when there is none (taking the owner's transform
    // and layer) or empties it, keeping every other field.
    static PathShape& Begin(const Shape& owner, std::unique_ptr<PathShape>& outline);
    // Takes the owner's cut order and power scale and marks the outline's
    // derived data stale. With `shareBounds`, the owner's bounds stand in
    // for the outline's when both have the same world matrix.
    static void Finish(Shape& owner, PathShape& outline, bool shareBounds);
    // After the owner moved: the outline follows without a rebuild.
    static void FollowTransform(const Shape& owner, PathShape* outline);
    static std::unique_ptr<PathShape> CloneOf(const std::unique_ptr<PathShape>& outline);
};
