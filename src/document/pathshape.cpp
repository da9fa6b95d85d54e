#include "document/pathshape.h"

PathShape::PathShape() = default;

bool PathShape::IsClosed()
{
    if (HasCacheBits(ClosedStale)) {
        // Without sub-paths there is nothing closed.
        ClearCacheBits(ClosedValue | ClosedStale);
    }
    return HasCacheBits(ClosedValue);
}

std::unique_ptr<Shape> PathShape::Clone() const
{
    auto copy = std::make_unique<PathShape>();
    copy->tabs = tabs;
    copy->manualTabs = manualTabs;
    copy->CopyBaseFrom(*this);
    copy->sourceGroup = sourceGroup;
    copy->selected = 0;
    return copy;
}

void PathShape::UpdateBounds()
{
    bounds = Rect2();
    pathBounds = Rect2();
}

void PathShape::AccumulateBounds(const Matrix2x3&, Rect2&, bool&, bool, bool)
{
}
