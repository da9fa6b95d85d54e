#include "document/rectshape.h"

#include <algorithm>
#include <cmath>

#include "document/primitiveoutline.h"

RectShape::RectShape(float hx, float hy, float radius)
    : halfWidth(hx)
    , halfHeight(hy)
    , cornerRadius(radius)
{
}

PathShape* RectShape::GetPath()
{
    if (outline && !HasCacheBits(OutlineStale))
        return outline.get();
    PathShape& path = PrimitiveOutline::Begin(*this, outline);
    const float hw = halfWidth;
    const float hh = halfHeight;
    if (cornerRadius == 0.0f) {
        path.AddVertex(PathVertex::Line(hw, -hh));
        path.AddVertex(PathVertex::Line(-hw, -hh));
        path.AddVertex(PathVertex::Line(-hw, hh));
        path.AddVertex(PathVertex::Line(hw, hh));
        for (int i = 0; i < 4; ++i)
            path.AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    } else {
        // A radius that is not a number gives square corners on the
        // eight-node frame instead of NaN coordinates.
        const float radius = std::isnan(cornerRadius) ? 0.0f : std::fabs(cornerRadius);
        const float f = std::min(radius, std::min(hw, hh));
        const Point2 corner[4] = {{hw, -hh}, {-hw, -hh}, {-hw, hh}, {hw, hh}};
        const Point2 pos[8] = {{hw - f, -hh}, {f - hw, -hh}, {-hw, f - hh}, {-hw, hh - f},
                               {f - hw, hh},  {hw - f, hh},  {hw, hh - f},  {hw, f - hh}};
        const int cornerOf[8] = {0, 1, 1, 2, 2, 3, 3, 0};
        const bool convex = cornerRadius > 0.0f;
        for (int i = 0; i < 8; ++i) {
            const Point2 p = pos[i];
            const Point2 d = (corner[cornerOf[i]] - p) * PrimitiveOutline::Kappa;
            PathVertex v;
            v.SetPos(p);
            const bool odd = (i & 1) != 0;
            if (convex) {
                v.SetC0(odd ? p + d : p - d);
                v.SetC1(p + d);
                v.sm = 1;
            } else {
                const Point2 c = odd ? Point2(p.x + d.y, p.y - d.x) : Point2(p.x - d.y, p.y + d.x);
                v.SetC0(c);
                v.SetC1(c);
                v.sm = 0;
            }
            path.AddVertex(v);
        }
        for (int i = 0; i < 8; ++i)
            path.AddPrim((i & 1) ? PathPrim::BezierType : PathPrim::LineType, i, (i + 1) % 8);
    }
    PrimitiveOutline::Finish(*this, path, true);
    ClearCacheBits(OutlineStale);
    return outline.get();
}

std::unique_ptr<Shape> RectShape::Clone() const
{
    auto copy = std::make_unique<RectShape>(halfWidth, halfHeight, cornerRadius);
    copy->CopyBaseFrom(*this);
    copy->outline = PrimitiveOutline::CloneOf(outline);
    if (outline && !HasCacheBits(OutlineStale))
        copy->ClearCacheBits(OutlineStale);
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
    PrimitiveOutline::FollowTransform(*this, outline.get());
    Shape::NotifyParents();
}
