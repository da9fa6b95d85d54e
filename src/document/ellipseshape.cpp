#include "document/ellipseshape.h"

#include <cmath>

namespace {

// Calls f with the four mirrored samples of every step of a quarter turn.
template <class F>
void ForEachSample(float rx, float ry, F f)
{
    const double step = M_PI / (2.0 * EllipseShape::QuarterSteps);
    for (int i = 0; i <= EllipseShape::QuarterSteps; ++i) {
        const double t = i * step;
        const float sx = float(rx * std::sin(t));
        const float cy = float(ry * std::cos(t));
        f(Point2(sx, cy));
        f(Point2(-sx, cy));
        f(Point2(sx, -cy));
        f(Point2(-sx, -cy));
    }
}

} // namespace

EllipseShape::EllipseShape(float radiusX, float radiusY)
    : rx(radiusX)
    , ry(radiusY)
{
}

std::unique_ptr<Shape> EllipseShape::Clone() const
{
    auto copy = std::make_unique<EllipseShape>(rx, ry);
    copy->CopyBaseFrom(*this);
    if (outline)
        copy->outline.reset(static_cast<PathShape*>(outline->Clone().release()));
    return copy;
}

void EllipseShape::UpdateBounds()
{
    const Matrix2x3 w = GetWorldMatrix();
    if (HasCacheBits(BoundsStale)) {
        bounds = Rect2::FromPoint(w.Map(Point2()));
        ForEachSample(rx, ry, [&](const Point2& p) { bounds.IncludePoint(w.Map(p)); });
    }
    // The control-point extent needs the built outline; until one exists the
    // sampled extent stands in for it.
    if (HasCacheBits(PathBoundsStale))
        pathBounds = bounds;
}

void EllipseShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                    bool includeNonOutput, bool includeUnframed)
{
    if (!PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    if (!outputValid)
        IncludeOutputPoint(out, outputValid, m.Map(Point2()));
    ForEachSample(rx, ry, [&](const Point2& p) { IncludeOutputPoint(out, outputValid, m.Map(p)); });
}

void EllipseShape::NotifyParents()
{
    if (outline)
        outline->transform = transform;
    Shape::NotifyParents();
}
