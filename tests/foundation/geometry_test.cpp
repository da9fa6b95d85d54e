/*
 * Pins down the arithmetic and conventions of the 2D and 3D geometry types by comparing their
 * results with hand-worked numbers and, for the 2D affine matrices, with Qt's QTransform as a
 * double-precision reference. Points are row vectors, so in a product the left matrix acts first,
 * and the appending operations act on the output of the matrix they change. The random tests use
 * fixed seeds and one generator per test, so an added or moved draw changes the inputs that follow
 * it. Results that floats hold exactly are compared with equality, rounded ones with a tolerance.
 */
#include "foundation/box3.h"
#include "foundation/matrix2x3.h"
#include "foundation/matrix2x3d.h"
#include "foundation/matrix3x4.h"
#include "foundation/point2.h"
#include "foundation/rect2.h"
#include "foundation/vec2d.h"
#include "foundation/vec3.h"

#include <QTransform>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

constexpr double kPiRadians = 3.14159265358979323846;

// Entry-wise closeness relative to the size of the entries (float matrices
// against a double oracle).
void ExpectSameTransform(const Matrix2x3& m, const QTransform& q, double relTol = 2e-5)
{
    // Both arrays list the entries in the same order, so in a failure message entries 0 to 3 are
    // the linear part and 4 and 5 the translation.
    const double ref[6] = {q.m11(), q.m12(), q.m21(), q.m22(), q.dx(), q.dy()};
    const double got[6] = {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy};
    // Starting at 1 keeps the tolerance from shrinking towards zero for small matrices. The
    // largest entry then sets it for all six: with a translation of 200 and the default 2e-5, each
    // entry may be off by 0.004.
    double scale = 1.0;
    for (double v : ref)
        scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], ref[i], relTol * scale) << "entry " << i;
}

Matrix2x3 RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> lin(-3.0f, 3.0f);
    std::uniform_real_distribution<float> tr(-200.0f, 200.0f);
    for (;;) {
        // C++ leaves the evaluation order of these arguments to the compiler, so the seed need not
        // give the same matrix everywhere. No check may depend on particular values.
        Matrix2x3 m(lin(rng), lin(rng), lin(rng), lin(rng), tr(rng), tr(rng));
        if (std::fabs(m.m11 * m.m22 - m.m12 * m.m21) > 0.1f)
            return m;
    }
}

} // namespace

TEST(Point2, LengthTreatsTinySquaredLengthsAsZero)
{
    struct Case { Point2 p; float length; };
    const Case cases[] = {
        {{1e-6f, 0.0f}, 0.0f},   // squared 1e-12 < 1e-11
        {{1e-5f, 0.0f}, 1e-5f},
        {{3.0f, 4.0f}, 5.0f},
        {{-3.0f, -4.0f}, 5.0f},
        {{0.0f, 0.0f}, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.p.Length(), c.length) << c.p.x << "," << c.p.y;

    EXPECT_EQ(Vec2d(1e-11, 0).Length(), 0.0);   // squared 1e-22 < 1e-21
    // The square, 1e-20, is above the cut-off of the double version, so the true length must come
    // back.
    EXPECT_DOUBLE_EQ(Vec2d(1e-10, 0).Length(), 1e-10);
    EXPECT_DOUBLE_EQ(Vec2d(6, 8).Length(), 10.0);
}

TEST(Point2, NormalizingLeavesNearZeroVectorsAlone)
{
    EXPECT_EQ(Point2(0, 0).Normalized(), Point2(0, 0));
    // The square of 1e-10 is 1e-20, far below the float cut-off, so this vector counts as having
    // no length although its x is not zero.
    Point2 tiny(1e-10f, 0.0f);
    tiny.Normalize();
    EXPECT_EQ(tiny, Point2(1e-10f, 0.0f));

    Point2 v(3, -4);
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, -0.8f);
    EXPECT_FLOAT_EQ(Point2(0, 2).Normalized().y, 1.0f);

    Vec2d d(0, -5);
    d.Normalize();
    EXPECT_EQ(d, Vec2d(0, -1));
    EXPECT_EQ(Vec2d(0, 0).Normalized(), Vec2d(0, 0));

    // Scaling a zero vector multiplies by the length alone instead of dividing by zero.
    EXPECT_EQ(Point2(0, 0).ScaledToLength(7), Point2(0, 0));
    // The length is 5, so the factor is 10 / 5 = 2.
    const Point2 s = Point2(3, 4).ScaledToLength(10);
    EXPECT_FLOAT_EQ(s.x, 6.0f);
    EXPECT_FLOAT_EQ(s.y, 8.0f);
}

TEST(Point2, NearnessBoundsAreStrict)
{
    const Point2 o(10.0f, 10.0f);
    struct Case { Point2 other; bool near; };
    const Case cases[] = {
        {{10.0f, 10.0f}, true},
        {{10.00005f, 9.99995f}, true},
        {{0.0f + 10.0f + 2e-4f, 10.0f}, false},
        {{10.0f, 10.0f - 2e-4f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.IsNear(c.other), c.near) << c.other.x << "," << c.other.y;

    // A difference of exactly 1e-4 is not near.
    EXPECT_FALSE(Point2(0, 0).IsNear(Point2(1e-4f, 0)));
    EXPECT_FALSE(Point2(0, 0).IsNear(Point2(0, -1e-4f)));
    EXPECT_TRUE(Point2(0, 0).IsNear(Point2(0.99e-4f, 0)));

    EXPECT_FALSE(Point2(0, 0).IsWithin(Point2(0.5f, 0), 0.5f));
    // The distance to this point is about 0.69, more than 0.5, yet it counts as within: each axis
    // is compared on its own, not the distance.
    EXPECT_TRUE(Point2(0, 0).IsWithin(Point2(0.49f, -0.49f), 0.5f));

    const Point2 m = Point2::Lerp(Point2(0, 10), Point2(10, 20), 0.25f);
    EXPECT_EQ(m, Point2(2.5f, 12.5f));
}

TEST(Point2, DebugTextKeepsTheStreamSpacing)
{
    QString text;
    // The trailing 3 shows that printing a point leaves automatic spacing switched on; otherwise
    // it would follow the bracket directly. The temporary QDebug ends with this statement, so its
    // text is complete before the comparison.
    QDebug(&text) << Point2(1.5f, -2.0f) << 3;
    EXPECT_EQ(text.trimmed(), QString("Point2(1.5, -2) 3"));
}

TEST(Rect2, ConstructionAndContainment)
{
    // The corners may come in any order. The smaller coordinates, 2 and 1, become the origin, and
    // the differences, 3 and 6, the size.
    EXPECT_EQ(Rect2::FromPoints(Point2(5, 1), Point2(2, 7)), Rect2(2, 1, 3, 6));
    Rect2 r;
    r.SetFromCorners(4, 4, -1, 0);
    EXPECT_EQ(r, Rect2(-1, 0, 5, 4));
    EXPECT_EQ(Rect2::FromPoint(Point2(3, 4)), Rect2(3, 4, 0, 0));

    const Rect2 box(0, 0, 10, 5);
    struct Case { Point2 p; bool inside; bool insideWithMargin; };
    const Case cases[] = {
        {{0, 0}, true, true},         // edges inclusive
        {{10, 5}, true, true},
        {{5, 2}, true, true},
        {{10.5f, 2}, false, true},    // within the 1 mm margin
        {{-1.5f, 2}, false, false},
        {{5, 6.0f}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
        // A margin of 1 widens the box to -1..11 in x and -1..6 in y, with the widened edges still
        // inclusive: y = 6 passes, x = -1.5 does not.
        EXPECT_EQ(box.ContainsPointWithMargin(c.p, 1.0f), c.insideWithMargin) << c.p.x << "," << c.p.y;
    }

    EXPECT_TRUE(box.ContainsRect(Rect2(0, 0, 10, 5)));
    EXPECT_TRUE(box.ContainsRect(Rect2(1, 1, 2, 2)));
    EXPECT_FALSE(box.ContainsRect(Rect2(9, 1, 2, 2)));
    // This rectangle ends at x = 11, exactly the box edge plus the margin, and still counts as
    // contained.
    EXPECT_TRUE(box.ContainsRectWithMargin(Rect2(9, 1, 2, 2), 1.0f));
    EXPECT_FALSE(box.ContainsRectWithMargin(Rect2(-2, 1, 2, 2), 1.0f));

    Rect2 inflated = box;
    // Each side moves out by 2, so the origin drops by 2 while the size grows by twice that: 10 +
    // 4 and 5 + 4.
    inflated.Inflate(2);
    EXPECT_EQ(inflated, Rect2(-2, -2, 14, 9));
}

TEST(Rect2, IntersectionCountsTouchingEdges)
{
    const Rect2 a(0, 0, 1, 1);
    struct Case { Rect2 b; bool hit; bool hitWithMargin; };
    const Case cases[] = {
        {{1, 1, 1, 1}, true, true},          // shared corner
        {{1, 0, 1, 1}, true, true},          // shared edge
        {{0.25f, 0.25f, 0.5f, 0.5f}, true, true},
        {{1.05f, 0, 1, 1}, false, true},     // gap of 0.05 within a margin of 0.1
        {{0, -1.2f, 1, 1}, false, false},
        {{-5, -5, 20, 20}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(a.Intersects(c.b), c.hit) << c.b.x << "," << c.b.y;
        // The answer must not depend on which rectangle is asked.
        EXPECT_EQ(c.b.Intersects(a), c.hit) << c.b.x << "," << c.b.y;
        EXPECT_EQ(a.IntersectsWithMargin(c.b, 0.1f), c.hitWithMargin) << c.b.x << "," << c.b.y;
    }
}

TEST(Rect2, UnionGrowsOnlyForOutsidePoints)
{
    // The zero rectangle already holds the origin, so its union with (5, 5) keeps the origin.
    Rect2 zero;
    zero.IncludePoint(Point2(5, 5));
    EXPECT_EQ(zero, Rect2(0, 0, 5, 5));

    Rect2 r(2, 2, 1, 1);
    r.IncludePoint(Point2(2.5f, 2.5f));
    EXPECT_EQ(r, Rect2(2, 2, 1, 1));
    // The far edges have to stay put when the origin moves: x spans -1..3, giving width 4, and y
    // spans 2..4, giving height 2.
    r.IncludePoint(Point2(-1, 4));
    EXPECT_EQ(r, Rect2(-1, 2, 4, 2));
    r.IncludeRect(Rect2(0, -3, 10, 1));
    EXPECT_EQ(r, Rect2(-1, -3, 11, 7));

    // Union from the first real rectangle: the zero rectangle is not a neutral start.
    Rect2 u = Rect2(10, 10, 1, 1);
    u.IncludeRect(Rect2(20, 20, 2, 2));
    EXPECT_EQ(u, Rect2(10, 10, 12, 12));
    Rect2 wrongStart;
    // The default rectangle is a point at the origin, so the union stretches from 0 to 11 instead
    // of starting at 10.
    wrongStart.IncludeRect(Rect2(10, 10, 1, 1));
    EXPECT_EQ(wrongStart, Rect2(0, 0, 11, 11));
}

TEST(Rect2, AnchorsCornersAndClamping)
{
    const Rect2 r(10, 20, 4, 6);
    struct Case { int h, v; Point2 p; };
    const Case cases[] = {
        {0, 0, {10, 26}}, {1, 0, {12, 26}}, {2, 0, {14, 26}},
        {0, 1, {10, 23}}, {1, 1, {12, 23}}, {2, 1, {14, 23}},
        {0, 2, {10, 20}}, {1, 2, {12, 20}}, {2, 2, {14, 20}},
    };
    // The first index runs from the smallest x to the largest, but the second runs the other way:
    // 0 is the edge at y + height (26) and 2 the edge at y (20).
    for (const Case& c : cases)
        EXPECT_EQ(r.GetAnchorPoint(c.h, c.v), c.p) << c.h << "," << c.v;
    EXPECT_EQ(r.GetAnchorPoint(1, 1), r.Center());

    // Corners start at the origin and go along x first, then round the rectangle. The double
    // version must keep the same order.
    const auto corners = r.GetCorners();
    EXPECT_EQ(corners[0], Point2(10, 20));
    EXPECT_EQ(corners[1], Point2(14, 20));
    EXPECT_EQ(corners[2], Point2(14, 26));
    EXPECT_EQ(corners[3], Point2(10, 26));
    const auto cd = r.GetCornersD();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cd[i].ToPoint2(), corners[i]);

    EXPECT_EQ(r.ClampPoint(Point2(0, 100)), Point2(10, 26));
    EXPECT_EQ(r.ClampPoint(Point2(12, 0)), Point2(12, 20));
    EXPECT_EQ(r.ClampPoint(Point2(11, 21)), Point2(11, 21));
}

TEST(Matrix2x3, AgreesWithQTransform)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> angle(-7.0f, 7.0f);
    std::uniform_real_distribution<float> scale(-4.0f, 4.0f);
    for (int i = 0; i < 200; ++i) {
        const Matrix2x3 a = RandomMatrix(rng);
        const Matrix2x3 b = RandomMatrix(rng);
        const QTransform qa = a.ToQTransform();
        const QTransform qb = b.ToQTransform();

        // QTransform composes in the same order: qa * qb is qa followed by qb.
        ExpectSameTransform(a.Multiply(b), qa * qb);
        ExpectSameTransform(a.Inverted(), qa.inverted(), 1e-4);

        const float t = angle(rng);
        Matrix2x3 rotated = a;
        rotated.Rotate(t);
        // QTransform turns the other way round in its y-down convention.
        ExpectSameTransform(rotated, qa * QTransform().rotateRadians(-double(t)));

        Matrix2x3 r;
        r.SetRotation(t);
        ExpectSameTransform(r, QTransform().rotateRadians(-double(t)));

        const float sx = scale(rng), sy = scale(rng);
        Matrix2x3 scaled = a;
        scaled.ScaleXY(sx, sy);
        ExpectSameTransform(scaled, qa * QTransform::fromScale(sx, sy));
        // The two scaling overloads are compared with exact equality, so they have to round alike;
        // a tolerance would hide a difference between them.
        Matrix2x3 scaledP = a;
        scaledP.Scale(Point2(sx, sy));
        EXPECT_EQ(scaledP, scaled);
        Matrix2x3 uniform = a;
        uniform.ScaleUniform(sx);
        ExpectSameTransform(uniform, qa * QTransform::fromScale(sx, sx));

        // Coordinates stay within 40, so a mapped one stays within about 2 * 3 * 40 + 200 = 440,
        // where neighbouring floats lie about 3e-5 apart. The tolerance of 1e-3 leaves room for
        // several roundings.
        const Point2 p(scale(rng) * 10, scale(rng) * 10);
        const QPointF qp = qa.map(QPointF(p.x, p.y));
        const Point2 mp = p * a;
        EXPECT_NEAR(mp.x, qp.x(), 1e-3);
        EXPECT_NEAR(mp.y, qp.y(), 1e-3);

        const QTransform composed = ComposeWithQTransform(a, qb);
        ExpectSameTransform(Matrix2x3::FromQTransform(composed), qa * qb);

        // The double twin agrees as well, to double precision.
        const Matrix2x3d da(a), db(b);
        const Matrix2x3d prod = da.Multiply(db);
        const QTransform qprod = qa * qb;
        EXPECT_NEAR(prod.dx, qprod.dx(), 1e-9 * std::max(1.0, std::fabs(qprod.dx())));
        const Matrix2x3d inv = da.Inverted();
        const QTransform qinv = qa.inverted();
        EXPECT_NEAR(inv.m11, qinv.m11(), 1e-9);
        // The inverse's translation can be hundreds of times larger than its linear entries, hence
        // the looser bound than for m11.
        EXPECT_NEAR(inv.dy, qinv.dy(), 1e-7);
    }
}

TEST(Matrix2x3, ConstructorsAndSetters)
{
    EXPECT_EQ(Matrix2x3::FromTranslation(Point2(3, -4)), Matrix2x3(1, 0, 0, 1, 3, -4));
    EXPECT_EQ(Matrix2x3::FromScale(2.5f), Matrix2x3(2.5f, 0, 0, 2.5f, 0, 0));
    Matrix2x3 m(1, 2, 3, 4, 5, 6);
    // The offset is added after the linear part and is not transformed by it. Applied before it,
    // (1, 1) would have become (4, 6) and the translation (9, 12).
    m.Translate(Point2(1, 1));
    EXPECT_EQ(m, Matrix2x3(1, 2, 3, 4, 6, 7));
    m.SetTranslation(Point2(-1, -2));
    EXPECT_EQ(m, Matrix2x3(1, 2, 3, 4, -1, -2));
    // The first argument lands in m21 and the second in m12; the diagonal and the translation are
    // kept.
    m.SetShearXY(0.5f, 0.25f);
    EXPECT_EQ(m, Matrix2x3(1, 0.25f, 0.5f, 4, -1, -2));
    m.SetShear(Point2(7, 8));
    EXPECT_EQ(m, Matrix2x3(1, 8, 7, 4, -1, -2));
    // Conversion is entry by entry.
    EXPECT_EQ(Matrix2x3::FromQTransform(QTransform(1, 2, 3, 4, 5, 6)), Matrix2x3(1, 2, 3, 4, 5, 6));
}

TEST(Matrix2x3, InversionNeverFails)
{
    // The det field is the divisor the inverse is expected to use, not always the real
    // determinant: one too close to zero is replaced by 1e-10 with its sign kept.
    struct Case { Matrix2x3 m; float det; };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 1e-10f},
        {{1, 1, 1, 1, 5, 3}, 1e-10f},               // singular, det exactly 0
        {{1e-6f, 0, 0, -1e-6f, 2, 2}, -1e-10f},     // det -1e-12 keeps its sign
    };
    for (const Case& c : cases) {
        const Matrix2x3 inv = c.m.Inverted();
        const float e[6] = {inv.m11, inv.m12, inv.m21, inv.m22, inv.dx, inv.dy};
        for (float v : e)
            EXPECT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(inv.m11, c.m.m22 / c.det);
        // In the singular case this is (1 * 3 - 1 * 5) / 1e-10 = -2e10, large but finite.
        EXPECT_FLOAT_EQ(inv.dx, (c.m.m21 * c.m.dy - c.m.m22 * c.m.dx) / c.det);
    }
    const Matrix2x3d dinv = Matrix2x3d(0, 0, 0, 0, 0, 0).Inverted();
    EXPECT_TRUE(std::isfinite(dinv.m11));
    EXPECT_EQ(Matrix2x3d(1, 1, 1, 1, 0, 0).Inverted().m11, 1e10);
}

TEST(Matrix2x3, IdentityComparesBits)
{
    EXPECT_TRUE(Matrix2x3().IsIdentity());
    EXPECT_TRUE(Matrix2x3::Identity.IsIdentity());
    // Negative zero equals zero under ==, but its sign bit differs, so a matrix holding it must
    // not pass for the identity.
    EXPECT_FALSE(Matrix2x3(1, -0.0f, 0, 1, 0, 0).IsIdentity());
    EXPECT_FALSE(Matrix2x3(1, 0, 0, 1, -0.0f, 0).IsIdentity());
    EXPECT_FALSE(Matrix2x3(1, 0, 0, 1, 1e-30f, 0).IsIdentity());
    EXPECT_TRUE(Matrix2x3(1, 0, 0, 1, 4, 5).IsIdentityLinear());
    EXPECT_FALSE(Matrix2x3(1, 0, -0.0f, 1, 0, 0).IsIdentityLinear());
    EXPECT_FALSE(Matrix2x3(1, 0, 0, 1, 4, 5).IsIdentity());
}

TEST(Matrix2x3, DecomposeRecoversRotationScaleMirrorAndSkew)
{
    const auto mirror = Matrix2x3(1, 0, 0, -1, 0, 0).Decompose();
    EXPECT_EQ(mirror.angle, 0.0f);
    // The reflection shows up as a negative y scale, leaving the angle at 0.
    EXPECT_EQ(mirror.scale, Point2(1, -1));
    EXPECT_NEAR(mirror.skew, 0.0f, 1e-7);

    // Rotation by 0.7 rad, uniform scale 2.5, then a translation.
    Matrix2x3 m = Matrix2x3::FromScale(2.5f);
    m.Rotate(-0.7f);  // appended rotation turns the X axis towards -y; see SetRotation
    m.Translate(Point2(3, 4));
    QTransform q = QTransform::fromScale(2.5, 2.5) * QTransform().rotateRadians(0.7);
    // The reference has no translation, so it is cleared here and checked separately below.
    ExpectSameTransform(Matrix2x3(m.m11, m.m12, m.m21, m.m22, 0, 0), q);
    const auto d = m.Decompose();
    // In Qt's rotation m21 is minus the sine, so this expects -0.7, the very value passed to
    // Rotate: decomposition and rotation share one sign convention.
    EXPECT_NEAR(d.angle, std::atan2(q.m21(), q.m11()), 1e-6);
    EXPECT_NEAR(d.scale.x, 2.5f, 1e-5);
    EXPECT_NEAR(d.scale.y, 2.5f, 1e-5);
    EXPECT_NEAR(d.skew, 0.0f, 1e-5);
    EXPECT_EQ(d.translation, Point2(3, 4));

    // Rows 60 degrees apart: skew is the departure from perpendicular.
    const double th = 60.0 * kPiRadians / 180.0;
    // The second row is about (1.5, 2.6), of length 3. The skew is therefore 60 - 90 = -30
    // degrees, and the y scale is the row's full length, not its height of 2.6 above the first
    // row.
    const Matrix2x3 sheared(2, 0, float(3 * std::cos(th)), float(3 * std::sin(th)), 0, 0);
    const auto s = sheared.Decompose();
    EXPECT_NEAR(s.skew, th - kPiRadians / 2, 1e-5);
    EXPECT_NEAR(s.scale.x, 2.0f, 1e-6);
    EXPECT_NEAR(s.scale.y, 3.0f, 1e-5);
}

TEST(Matrix3x4, ComposesLikeSequentialTransforms)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    auto randomMatrix = [&] {
        Matrix3x4 m;
        for (float& e : m.m)
            e = u(rng);
        return m;
    };
    for (int i = 0; i < 50; ++i) {
        const Matrix3x4 a = randomMatrix();
        const Matrix3x4 b = randomMatrix();
        const Vec3 p(u(rng), u(rng), u(rng));
        const Vec3 seq = p.Transform(a).Transform(b);
        const Vec3 once = p.Transform(a.Multiply(b));
        EXPECT_NEAR(seq.x, once.x, 1e-4);
        EXPECT_NEAR(seq.y, once.y, 1e-4);
        EXPECT_NEAR(seq.z, once.z, 1e-4);

        Matrix3x4 scaled = a;
        const Vec3 s(u(rng), u(rng), u(rng));
        // The scale is appended, so it multiplies the finished output of the matrix, translation
        // included.
        scaled.Scale(s);
        const Vec3 ps = p.Transform(scaled);
        const Vec3 pa = p.Transform(a);
        EXPECT_NEAR(ps.x, pa.x * s.x, 1e-4);
        EXPECT_NEAR(ps.y, pa.y * s.y, 1e-4);
        EXPECT_NEAR(ps.z, pa.z * s.z, 1e-4);
    }

    // Translation comes first: (1 + 10) * 2 = 22. In the opposite order x would be 1 * 2 + 10 =
    // 12.
    const Vec3 t = Vec3(1, 2, 3).Transform(Matrix3x4::FromTranslation(Vec3(10, 20, 30)).Multiply(Matrix3x4::FromScale(2)));
    EXPECT_EQ(t, Vec3(22, 44, 66));
}

TEST(Matrix3x4, RotationsAppendInAxisOrderAndSkipZeroAngles)
{
    Matrix3x4 m = Matrix3x4::FromTranslation(Vec3(1, 2, 3));
    // Multiplying by a rotation of zero degrees can turn -0 into +0 when the products are summed.
    // Planting a -0 and comparing bytes shows that zero angles leave the matrix untouched.
    m.m[1] = -0.0f;
    Matrix3x4 same = m;
    same.RotateDegrees(Vec3(0, 0, 0));
    EXPECT_EQ(std::memcmp(same.m, m.m, sizeof m.m), 0);

    // Combined rotation equals the three single-axis rotations applied X, Y, Z.
    Matrix3x4 all = m;
    // All three angles are non-zero because rotations about different axes do not commute; only
    // then does a wrong axis order show.
    all.RotateDegrees(Vec3(30, -45, 110));
    Matrix3x4 stepwise = m;
    stepwise.RotateDegrees(Vec3(30, 0, 0));
    stepwise.RotateDegrees(Vec3(0, -45, 0));
    stepwise.RotateDegrees(Vec3(0, 0, 110));
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(all.m[i], stepwise.m[i], 1e-6) << i;

    // Quarter turns move the axes onto each other; lengths are kept.
    struct Case { Vec3 angles; Vec3 in; Vec3 out; };
    // A positive turn about z takes +x to -y, the same sense as the 2D matrix's rotation.
    const Case cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, -1, 0}},
        {{0, 0, 90}, {0, 1, 0}, {1, 0, 0}},
        {{90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Matrix3x4 r;
        r.RotateDegrees(c.angles);
        const Vec3 o = c.in.Transform(r);
        EXPECT_NEAR(o.x, c.out.x, 1e-6);
        EXPECT_NEAR(o.y, c.out.y, 1e-6);
        EXPECT_NEAR(o.z, c.out.z, 1e-6);
    }
}

TEST(Box3, IncludePointGrowsFromTheMinimumCorner)
{
    Box3 b = Box3::FromPoint(Vec3(1, 1, 1));
    // Lowering y to 0 must keep the upper side at 1, so the y size becomes 1, while x grows from 1
    // to 3.
    b.IncludePoint(Vec3(3, 0, 1));
    b.IncludePoint(Vec3(2, 0.5f, -2));   // inside in x and y, grows z
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.z, -2);
    EXPECT_EQ(b.sizeX, 2);
    EXPECT_EQ(b.sizeY, 1);
    // The box spans z from -2 to 1, the upper end coming from the first point.
    EXPECT_EQ(b.sizeZ, 3);
}
