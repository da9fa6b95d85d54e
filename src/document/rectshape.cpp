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

namespace {

// Calls `add` with the mapped points that decide the box of the outline
// under `m`: the ends of the straight sides and, on each rounded corner,
// the points of the arc that reach furthest along x and along y. Under a
// rotation the square corners lie well outside a rounded outline, so they
// never stand in for it.
template <class Add>
void OutlineExtremes(float hw, float hh, float cornerRadius, const Matrix2x3& m, Add add)
{
    const float radius = std::isnan(cornerRadius) ? 0.0f : std::fabs(cornerRadius);
    const float f = std::min(radius, std::min(hw, hh));
    if (!(f > 0.0f)) {
        add(m.Map(Point2(-hw, -hh)));
        add(m.Map(Point2(hw, -hh)));
        add(m.Map(Point2(hw, hh)));
        add(m.Map(Point2(-hw, hh)));
        return;
    }
    const float signs[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    for (const auto& sign : signs) {
        const float sx = sign[0];
        const float sy = sign[1];
        add(m.Map(Point2(sx * (hw - f), sy * hh)));
        add(m.Map(Point2(sx * hw, sy * (hh - f))));
        // A concave corner's arc bends inward, inside the chord between
        // its ends: the ends decide.
        if (cornerRadius < 0.0f)
            continue;
        const Point2 centre(sx * (hw - f), sy * (hh - f));
        // Along x the arc point c + f (cos t, sin t) maps to
        // c'.x + f (m11 cos t + m21 sin t): extreme where (cos t, sin t)
        // points along (m11, m21) or against it; the same for y.
        const float axes[2][2] = {{m.m11, m.m21}, {m.m12, m.m22}};
        for (const auto& axis : axes) {
            const float len = std::hypot(axis[0], axis[1]);
            if (!(len > 0.0f))
                continue;
            for (const float dir : {1.0f, -1.0f}) {
                const float c = dir * axis[0] / len;
                const float s = dir * axis[1] / len;
                // Only the quarter of the circle that this corner draws.
                if (c * sx >= 0.0f && s * sy >= 0.0f)
                    add(m.Map(Point2(centre.x + f * c, centre.y + f * s)));
            }
        }
    }
}

} // namespace

void RectShape::UpdateBounds()
{
    const Matrix2x3 w = GetWorldMatrix();
    bool first = true;
    OutlineExtremes(halfWidth, halfHeight, cornerRadius, w, [&](const Point2& p) {
        if (first)
            bounds = Rect2::FromPoint(p);
        else
            bounds.IncludePoint(p);
        first = false;
    });
    pathBounds = bounds;
}

void RectShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                 bool includeNonOutput, bool includeUnframed)
{
    if (!PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    OutlineExtremes(halfWidth, halfHeight, cornerRadius, m,
                    [&](const Point2& p) { IncludeOutputPoint(out, outputValid, p); });
}

void RectShape::NotifyParents()
{
    // The outline follows the shape without being rebuilt.
    PrimitiveOutline::FollowTransform(*this, outline.get());
    Shape::NotifyParents();
}
