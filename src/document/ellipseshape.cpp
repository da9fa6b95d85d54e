#include "document/ellipseshape.h"

#include <algorithm>
#include <cmath>

#include "document/primitiveoutline.h"

namespace {

// The sines and cosines of the steps of a quarter turn, worked out once:
// an import of thousands of ellipses asked for them for each one.
struct QuarterTurn {
    double sine[EllipseShape::QuarterSteps + 1];
    double cosine[EllipseShape::QuarterSteps + 1];
    QuarterTurn()
    {
        const double step = M_PI / (2.0 * EllipseShape::QuarterSteps);
        for (int i = 0; i <= EllipseShape::QuarterSteps; ++i) {
            const double t = i * step;
            sine[i] = std::sin(t);
            cosine[i] = std::cos(t);
        }
    }
};

// Calls f with the four mirrored samples of every step of a quarter turn.
template <class F>
void ForEachSample(float rx, float ry, F f)
{
    static const QuarterTurn turn;
    for (int i = 0; i <= EllipseShape::QuarterSteps; ++i) {
        const float sx = float(rx * turn.sine[i]);
        const float cy = float(ry * turn.cosine[i]);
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

PathShape* EllipseShape::GetPath()
{
    if (outline && !HasCacheBits(OutlineStale))
        return outline.get();
    PathShape& path = PrimitiveOutline::Begin(*this, outline);
    const float k = PrimitiveOutline::Kappa;
    // Starts at (rx, 0) and runs through (0, -ry) first.
    const PathVertex nodes[4] = {
        {rx, 0.0f, rx, -k * ry, rx, k * ry, 1},
        {0.0f, -ry, -k * rx, -ry, k * rx, -ry, 1},
        {-rx, 0.0f, -rx, k * ry, -rx, -k * ry, 1},
        {0.0f, ry, k * rx, ry, -k * rx, ry, 1},
    };
    for (const PathVertex& v : nodes)
        path.AddVertex(v);
    for (int i = 0; i < 4; ++i)
        path.AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
    PrimitiveOutline::Finish(*this, path, false);
    ClearCacheBits(OutlineStale);
    return outline.get();
}

std::unique_ptr<Shape> EllipseShape::Clone() const
{
    auto copy = std::make_unique<EllipseShape>(rx, ry);
    copy->CopyBaseFrom(*this);
    copy->outline = PrimitiveOutline::CloneOf(outline);
    if (outline && !HasCacheBits(OutlineStale))
        copy->ClearCacheBits(OutlineStale);
    return copy;
}

void EllipseShape::UpdateBounds()
{
    const Matrix2x3 w = GetWorldMatrix();
    if (HasCacheBits(BoundsStale)) {
        bounds = Rect2::FromPoint(w.Map(Point2()));
        ForEachSample(rx, ry, [&](const Point2& p) { bounds.IncludePoint(w.Map(p)); });
    }
    if (HasCacheBits(PathBoundsStale)) {
        pathBounds = Rect2::FromPoint(w.Map(Point2()));
        const PathShape* path = GetPath();
        for (const PathVertex& v : path->verts) {
            pathBounds.IncludePoint(w.Map(v.Pos()));
            pathBounds.IncludePoint(w.Map(v.C0()));
            pathBounds.IncludePoint(w.Map(v.C1()));
        }
    }
}

void EllipseShape::AccumulateBounds(const Matrix2x3& extra, Rect2& out, bool& outputValid,
                                    bool includeNonOutput, bool includeUnframed)
{
    if (!PassesBoundsFilters(includeNonOutput, includeUnframed))
        return;
    const Matrix2x3 m = GetWorldMatrix().Multiply(extra);
    if (!outputValid)
        IncludeOutputPoint(out, outputValid, m.Map(Point2()));
    // Valid from here on: every sample widens the rectangle.
    ForEachSample(rx, ry, [&](const Point2& p) { out.IncludePoint(m.Map(p)); });
}

void EllipseShape::NotifyParents()
{
    PrimitiveOutline::FollowTransform(*this, outline.get());
    Shape::NotifyParents();
}
