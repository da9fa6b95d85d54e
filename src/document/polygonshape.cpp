#include "document/polygonshape.h"

#include <cmath>

PolygonShape::PolygonShape(float radiusX, float radiusY, int sideCount)
    : rx(radiusX)
    , ry(radiusY)
    , sides(sideCount)
{
}

Point2 PolygonShape::Corner(int i) const
{
    const double a = (i + 0.5) * 2.0 * M_PI / sides;
    return Point2(float(rx * std::sin(a)), float(ry * std::cos(a)));
}

std::unique_ptr<Shape> PolygonShape::Clone() const
{
    auto copy = std::make_unique<PolygonShape>(rx, ry, sides);
    copy->CopyBaseFrom(*this);
    if (outline)
        copy->outline.reset(static_cast<PathShape*>(outline->Clone().release()));
    return copy;
}

void PolygonShape::UpdateBounds()
{
    const Matrix2x3 w = GetWorldMatrix();
    bounds = Rect2::FromPoint(w.Map(Point2()));
    for (int i = 0; i < sides; ++i)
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
    for (int i = 0; i < sides; ++i)
        IncludeOutputPoint(out, outputValid, m.Map(Corner(i)));
}

void PolygonShape::NotifyParents()
{
    if (outline)
        outline->transform = transform;
    Shape::NotifyParents();
}
