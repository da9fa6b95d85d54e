#include "document/bitmapshape.h"

BitmapShape::BitmapShape(float hx, float hy)
    : halfWidth(hx)
    , halfHeight(hy)
{
}

std::unique_ptr<Shape> BitmapShape::Clone() const
{
    auto copy = std::make_unique<BitmapShape>(halfWidth, halfHeight);
    copy->CopyBaseFrom(*this);
    return copy;
}

void BitmapShape::UpdateBounds()
{
    UpdateCornerBounds(halfWidth, halfHeight);
}

void BitmapShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                   bool includeNonOutput, bool includeUnframed)
{
    AccumulateCornerBounds(halfWidth, halfHeight, extra, out, outputValid, includeNonOutput,
                           includeUnframed);
}

void BitmapShape::NotifyParents()
{
    if (outline)
        outline->transform = transform;
    Shape::NotifyParents();
}

void BitmapShape::ClearCropShape()
{
    usesOther = 0;
    cropShape = nullptr;
    // The cropped image is stale now.
    SetCacheBits(ContentChangeBits);
    MarkChanged();
}
