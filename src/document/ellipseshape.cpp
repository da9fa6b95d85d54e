#include "document/ellipseshape.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/primitiveoutline.h"
#include "foundation/rect2lanes.h"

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

// Widens the rectangle by every sample mapped through the matrix, in the
// order ForEachSample gives them, as Rect2::IncludePoint would one by one:
// the same floats to the bit. Thousands of ellipses in a drawing each take
// 516 samples here when their bounds are first asked for.
void IncludeSamples(float rx, float ry, const Matrix2x3& m, Rect2& r)
{
#if defined(__SSE2__)
    static const QuarterTurn turn;
    // The rectangle kept in registers while the samples widen it.
    Rect2Lanes lanes(r);
    // Matrix2x3::Map of the four mirrored samples of a step at once, the
    // same products and sums in the same order.
    const __m128 m11 = _mm_set1_ps(m.m11);
    const __m128 m12 = _mm_set1_ps(m.m12);
    const __m128 m21 = _mm_set1_ps(m.m21);
    const __m128 m22 = _mm_set1_ps(m.m22);
    const __m128 dx = _mm_set1_ps(m.dx);
    const __m128 dy = _mm_set1_ps(m.dy);
    // Negating a float flips its sign bit.
    const __m128 secondAndFourth = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 lastTwo = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
    const __m128d radii = _mm_setr_pd(double(rx), double(ry));
    for (int i = 0; i <= EllipseShape::QuarterSteps; ++i) {
        // float(rx * sine), float(ry * cosine): products in double, each
        // rounded to float once.
        const __m128 sc = _mm_cvtpd_ps(_mm_mul_pd(radii, _mm_setr_pd(turn.sine[i], turn.cosine[i])));
        // sx, -sx, sx, -sx and cy, cy, -cy, -cy
        const __m128 px = _mm_xor_ps(_mm_shuffle_ps(sc, sc, _MM_SHUFFLE(0, 0, 0, 0)), secondAndFourth);
        const __m128 py = _mm_xor_ps(_mm_shuffle_ps(sc, sc, _MM_SHUFFLE(1, 1, 1, 1)), lastTwo);
        const __m128 xs = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m11), _mm_mul_ps(py, m21)), dx);
        const __m128 ys = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, m12), _mm_mul_ps(py, m22)), dy);
        // All four inside: nothing moves (IncludePoint returns at once for
        // each).
        const __m128 low = lanes.low, high = lanes.high;
        const __m128 inX = _mm_and_ps(_mm_cmple_ps(_mm_shuffle_ps(low, low, _MM_SHUFFLE(0, 0, 0, 0)), xs),
                                      _mm_cmple_ps(xs, _mm_shuffle_ps(high, high, _MM_SHUFFLE(0, 0, 0, 0))));
        const __m128 inY = _mm_and_ps(_mm_cmple_ps(_mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1)), ys),
                                      _mm_cmple_ps(ys, _mm_shuffle_ps(high, high, _MM_SHUFFLE(1, 1, 1, 1))));
        if (_mm_movemask_ps(_mm_and_ps(inX, inY)) == 0xF)
            continue;
        const __m128 first = _mm_unpacklo_ps(xs, ys);   // x0 y0 x1 y1
        const __m128 second = _mm_unpackhi_ps(xs, ys);  // x2 y2 x3 y3
        lanes.Include(first);
        lanes.Include(_mm_movehl_ps(first, first));
        lanes.Include(second);
        lanes.Include(_mm_movehl_ps(second, second));
    }
    lanes.WriteTo(r);
#else
    ForEachSample(rx, ry, [&](const Point2& p) { r.IncludePoint(m.Map(p)); });
#endif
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
        IncludeSamples(rx, ry, w, bounds);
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
    IncludeSamples(rx, ry, m, out);
}

void EllipseShape::NotifyParents()
{
    PrimitiveOutline::FollowTransform(*this, outline.get());
    Shape::NotifyParents();
}
