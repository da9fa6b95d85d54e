#include "document/barcodeshape.h"

BarCodeShape::BarCodeShape(float hx, float hy)
    : halfWidth(hx)
    , halfHeight(hy)
{
}

std::unique_ptr<Shape> BarCodeShape::Clone() const
{
    auto copy = std::make_unique<BarCodeShape>(halfWidth, halfHeight);
    copy->CopyBaseFrom(*this);
    return copy;
}

void BarCodeShape::UpdateBounds()
{
    UpdateCornerBounds(halfWidth, halfHeight);
}

void BarCodeShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                    bool includeNonOutput, bool includeUnframed)
{
    AccumulateCornerBounds(halfWidth, halfHeight, extra, out, outputValid, includeNonOutput,
                           includeUnframed);
}

void BarCodeShape::NotifyParents()
{
    if (outline)
        outline->transform = transform;
    Shape::NotifyParents();
}
