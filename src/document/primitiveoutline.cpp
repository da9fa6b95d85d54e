#include "document/primitiveoutline.h"

PathShape& PrimitiveOutline::Begin(const Shape& owner, std::unique_ptr<PathShape>& outline)
{
    if (!outline) {
        outline = std::make_unique<PathShape>();
        outline->transform = owner.transform;
        outline->layer = owner.layer;
    }
    outline->ClearGeometry();
    return *outline;
}

void PrimitiveOutline::Finish(Shape& owner, PathShape& outline, bool shareBounds)
{
    outline.cutOrder = owner.cutOrder;
    outline.powerScale = owner.powerScale;
    outline.ClearCacheBits(Shape::OutlineStale);
    // New content: closedness and extent must be found again.
    outline.SetCacheBits(Shape::ClosedStale | Shape::SingleLoopStale | Shape::BoundsStale
                         | Shape::PathBoundsStale);
    if (shareBounds) {
        const Rect2 b = owner.GetBounds();
        // The owner's bounds are in world coordinates; the outline has no
        // parent, so they hold for it only when the owner has none either.
        if (!owner.parent) {
            outline.bounds = b;
            outline.ClearCacheBits(Shape::BoundsStale);
        }
    }
}

void PrimitiveOutline::FollowTransform(const Shape& owner, PathShape* outline)
{
    if (!outline)
        return;
    outline->transform = owner.transform;
    // Its vertices stay; only what depends on the placement is stale.
    outline->SetCacheBits(Shape::BoundsStale | Shape::PathBoundsStale | Shape::InverseStale);
}

std::unique_ptr<PathShape> PrimitiveOutline::CloneOf(const std::unique_ptr<PathShape>& outline)
{
    return outline ? outline->ClonePath() : nullptr;
}
