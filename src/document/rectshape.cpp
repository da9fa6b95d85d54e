#include "document/rectshape.h"

RectShape::RectShape(float hx, float hy, float radius)
    : halfWidth(hx)
    , halfHeight(hy)
    , cornerRadius(radius)
{
}

std::unique_ptr<Shape> RectShape::Clone() const
{
    auto copy = std::make_unique<RectShape>(halfWidth, halfHeight, cornerRadius);
    copy->CopyBaseFrom(*this);
    if (outline)
        copy->outline.reset(static_cast<PathShape*>(outline->Clone().release()));
    return copy;
}

void RectShape::UpdateBounds()
{
    UpdateCornerBounds(halfWidth, halfHeight);
}

void RectShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                 bool includeNonOutput, bool includeUnframed)
{
    AccumulateCornerBounds(halfWidth, halfHeight, extra, out, outputValid, includeNonOutput,
                           includeUnframed);
}

void RectShape::NotifyParents()
{
    // The outline follows the shape without being rebuilt.
    if (outline)
        outline->transform = transform;
    Shape::NotifyParents();
}
