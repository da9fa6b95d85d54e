/*
 * Computes the corners of a regular polygon and derives its outline and bounds from them. The
 * outline is cached and rebuilt by GetPath when it is missing or marked stale, while the bounds
 * come straight from the corners and need no outline.
 */
#include "document/polygonshape.h"

#include <cmath>

#include "document/primitiveoutline.h"

PolygonShape::PolygonShape(float radiusX, float radiusY, int sideCount)
    : rx(radiusX)
    , ry(radiusY)
    , sides(sideCount)
{
}

int PolygonShape::EffectiveSides() const
{
    return sides > MaxSides ? MaxSides : sides;
}

Point2 PolygonShape::Corner(int i) const
{
    // Single precision throughout, so bounds and outline agree bit for bit.
    const float theta = (float(i) + 0.5f) * 6.2831855f / float(EffectiveSides());
    // The half step in theta centres an edge on the y axis: with 4 sides, corner 0 stands at 45
    // degrees, about (0.71 rx, 0.71 ry), and corner 3 mirrors it at -0.71 rx.
    return Point2(rx * std::sin(theta), ry * std::cos(theta));
}

PathShape* PolygonShape::GetPath()
{
    if (!outline || HasCacheBits(OutlineStale)) {
        PathShape& path = PrimitiveOutline::Begin(*this, outline);
        const int n = EffectiveSides();
        for (int i = 0; i < n; ++i) {
            path.AddVertex(PathVertex::Line(Corner(i)));
            // The modulo closes the outline: with 6 sides, the last prim runs from vertex 5 to
            // vertex 0.
            path.AddPrim(PathPrim::LineType, i, (i + 1) % n);
        }
        PrimitiveOutline::Finish(*this, path, true);
        ClearCacheBits(OutlineStale);
    }
    return outline.get();
}

std::unique_ptr<Shape> PolygonShape::Clone() const
{
    auto copy = std::make_unique<PolygonShape>(rx, ry, sides);
    copy->CopyBaseFrom(*this);
    copy->outline = PrimitiveOutline::CloneOf(outline);
    // A stale outline keeps its mark in the copy, which then rebuilds it on first use.
    if (outline && !HasCacheBits(OutlineStale))
        copy->ClearCacheBits(OutlineStale);
    return copy;
}

void PolygonShape::UpdateBounds()
{
    const Matrix2x3 w = GetWorldMatrix();
    // Starting at the centre gives a polygon without corners a box of one point; with three or
    // more corners the centre lies inside and adds nothing.
    bounds = Rect2::FromPoint(w.Map(Point2()));
    const int n = EffectiveSides();
    for (int i = 0; i < n; ++i)
        bounds.IncludePoint(w.Map(Corner(i)));
    pathBounds = bounds;
}

void PolygonShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                    bool includeNonOutput, bool includeUnframed)
{
    if (!PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    if (!outputValid)
        IncludeOutputPoint(out, outputValid, m.Map(Point2()));
    const int n = EffectiveSides();
    for (int i = 0; i < n; ++i)
        IncludeOutputPoint(out, outputValid, m.Map(Corner(i)));
}

void PolygonShape::NotifyParents()
{
    PrimitiveOutline::FollowTransform(*this, outline.get());
    Shape::NotifyParents();
}
