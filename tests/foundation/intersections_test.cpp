#include "foundation/curvemath.h"
#include "foundation/intersections.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

const Bezier kCrossingArch(Point2(0, 0), Point2(10, 20), Point2(30, 20), Point2(40, 0));

QVector<Point2> Fine(const Bezier& b)
{
    QVector<Point2> poly;
    FlattenBezier(b.p0, b.c1, b.c2, b.p3, 0.0005f, poly);
    return poly;
}

// A crossing of two polylines, with the sine of the angle at which their
// segments meet there.
struct PolylineCrossing {
    Point2 at;
    float sine;
};

// Crossings of two finely flattened curves, the oracle for the recursive
// search, in the order a loop over every pair of segments finds them. Runs
// of segments whose boxes lie apart cannot cross and are passed over, so the
// oracle costs little more than its crossings.
QVector<PolylineCrossing> PolylineCrossingsWithAngles(const QVector<Point2>& a, const QVector<Point2>& b,
                                                      bool sameCurve = false)
{
    constexpr int kRun = 16;
    constexpr float kMargin = 1e-3f;  // rounding: a crossing lies on both segments
    struct Box {
        float x0, y0, x1, y1;
    };
    auto runBoxes = [](const QVector<Point2>& poly) {
        std::vector<Box> boxes;
        const Point2* p = poly.constData();
        for (int first = 0; first + 1 < poly.size(); first += kRun) {
            const int last = std::min(first + kRun, int(poly.size()) - 1);
            Box box{p[first].x, p[first].y, p[first].x, p[first].y};
            for (int i = first + 1; i <= last; ++i) {
                box.x0 = std::min(box.x0, p[i].x);
                box.y0 = std::min(box.y0, p[i].y);
                box.x1 = std::max(box.x1, p[i].x);
                box.y1 = std::max(box.y1, p[i].y);
            }
            boxes.push_back(box);
        }
        return boxes;
    };
    const std::vector<Box> boxesA = runBoxes(a), boxesB = runBoxes(b);
    const Point2* pa = a.constData();
    const Point2* pb = b.constData();
    QVector<PolylineCrossing> found;
    std::vector<int> near;
    for (size_t ra = 0; ra < boxesA.size(); ++ra) {
        const Box& boxA = boxesA[ra];
        near.clear();
        for (size_t rb = 0; rb < boxesB.size(); ++rb) {
            const Box& boxB = boxesB[rb];
            if (boxB.x0 <= boxA.x1 + kMargin && boxA.x0 <= boxB.x1 + kMargin && boxB.y0 <= boxA.y1 + kMargin
                && boxA.y0 <= boxB.y1 + kMargin)
                near.push_back(int(rb));
        }
        const int endA = std::min(int(ra) * kRun + kRun, int(a.size()) - 1);
        for (int i = int(ra) * kRun; i < endA; ++i) {
            for (int rb : near) {
                const int endB = std::min(rb * kRun + kRun, int(b.size()) - 1);
                for (int j = std::max(rb * kRun, sameCurve ? i + 2 : 0); j < endB; ++j) {
                    Point2 p;
                    if (IntersectSegments(pa[i], pa[i + 1], pb[j], pb[j + 1], p)) {
                        const Point2 da = pa[i + 1] - pa[i], db = pb[j + 1] - pb[j];
                        found.append({p, std::fabs(da.Cross(db)) / (da.Length() * db.Length() + 1e-12f)});
                    }
                }
            }
        }
    }
    return found;
}

QVector<Point2> PolylineCrossings(const QVector<Point2>& a, const QVector<Point2>& b, bool sameCurve = false)
{
    QVector<Point2> points;
    for (const PolylineCrossing& c : PolylineCrossingsWithAngles(a, b, sameCurve))
        points.append(c.at);
    return points;
}

QVector<Point2> Without(const QVector<Point2>& pts, const QVector<Point2>& excluded, float radius)
{
    QVector<Point2> out;
    for (const Point2& p : pts) {
        bool skip = false;
        for (const Point2& e : excluded)
            skip = skip || (p - e).Length() < radius;
        if (!skip)
            out.append(p);
    }
    return out;
}

// Every point of one set lies near some point of the other, both ways.
void ExpectSameSets(const QVector<Point2>& got, const QVector<Point2>& want, float radius)
{
    auto covered = [radius](const Point2& p, const QVector<Point2>& set) {
        for (const Point2& q : set)
            if ((p - q).Length() < radius)
                return true;
        return false;
    };
    for (const Point2& p : got)
        EXPECT_TRUE(covered(p, want)) << "reported " << p.x << "," << p.y << " is no crossing";
    for (const Point2& p : want)
        EXPECT_TRUE(covered(p, got)) << "crossing " << p.x << "," << p.y << " was missed";
}

} // namespace

TEST(SolveCubic01, RootsOfFactoredCubicsAscendWithEmptyPlacesLast)
{
    struct Case { double k, r1, r2, r3; std::array<float, 3> expected; };
    const Case cases[] = {
        {1, 0.2, 0.5, 0.8, {0.2f, 0.5f, 0.8f}},
        {-3, 0.8, 0.2, 0.5, {0.2f, 0.5f, 0.8f}},
        {2, -1.5, 0.3, 2, {0.3f, -1, -1}},
        {0.5, 0.9, 5, 0.1, {0.1f, 0.9f, -1}},
        {7, 2, 3, 4, {-1, -1, -1}},
        {1, 0, 0.5, 1, {0, 0.5f, 1}},          // roots on the ends of the range
        {100, 0.25, 0.75, -0.5, {0.25f, 0.75f, -1}},
    };
    for (const Case& c : cases) {
        // k (t - r1)(t - r2)(t - r3)
        const double a3 = c.k;
        const double a2 = -c.k * (c.r1 + c.r2 + c.r3);
        const double a1 = c.k * (c.r1 * c.r2 + c.r1 * c.r3 + c.r2 * c.r3);
        const double a0 = -c.k * c.r1 * c.r2 * c.r3;
        const auto roots = SolveCubic01(float(a3), float(a2), float(a1), float(a0));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(roots[i], c.expected[i], 1e-5) << "roots " << c.r1 << " " << c.r2 << " " << c.r3 << " #" << i;
    }

    // One real root and a complex pair: (t - 0.4)(t^2 + 1).
    auto single = SolveCubic01(1, -0.4f, 1, -0.4f);
    EXPECT_NEAR(single[0], 0.4f, 1e-6);
    EXPECT_EQ(single[1], -1);
    EXPECT_EQ(single[2], -1);
}

TEST(SolveCubic01, VanishingLeadingCoefficientSolvesTheLowerDegree)
{
    struct Case { float a3, a2, a1, a0; std::array<float, 3> expected; };
    const Case cases[] = {
        {0, 1, -1, 0.1875f, {0.25f, 0.75f, -1}},   // (t - 0.25)(t - 0.75)
        {0, 0, 2, -1, {0.5f, -1, -1}},
        {0, 1, 0, 1, {-1, -1, -1}},                // no real root
        {0, 0, 0, 0, {-1, -1, -1}},                // holds everywhere: no isolated root
        {0, 0, 0, 5, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        const auto roots = SolveCubic01(c.a3, c.a2, c.a1, c.a0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(roots[i], c.expected[i], 1e-6) << c.a2 << " " << c.a1 << " " << c.a0 << " #" << i;
    }
}

TEST(IntersectBeziers, FindsTheCrossingsDenseFlatteningFinds)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(0.0f, 40.0f);
    int crossings = 0;
    for (int n = 0; n < 40; ++n) {
        const Bezier a(Point2(u(rng), u(rng)), Point2(u(rng), u(rng)), Point2(u(rng), u(rng)), Point2(u(rng), u(rng)));
        const Bezier b(Point2(u(rng), u(rng)), Point2(u(rng), u(rng)), Point2(u(rng), u(rng)), Point2(u(rng), u(rng)));
        QVector<Point2> points;
        QVector<float> params;
        IntersectBeziers(a, b, 0.01f, points, params);
        ASSERT_EQ(points.size(), params.size());
        // Crossings right at A's ends are left out on purpose; keep the oracle away from them.
        const QVector<Point2> ends{a.p0, a.p3};
        const QVector<Point2> want = Without(PolylineCrossings(Fine(a), Fine(b)), ends, 0.05f);
        ExpectSameSets(Without(points, ends, 0.05f), want, 0.05f);
        for (int i = 0; i < points.size(); ++i) {
            // The parameter belongs to the point on A.
            EXPECT_LT((a.PointAt(params[i]) - points[i]).Length(), 0.1f);
            EXPECT_GT(params[i], 1e-5f);
            EXPECT_LT(params[i], 0.99999f);
        }
        crossings += want.size();
    }
    EXPECT_GT(crossings, 10);  // the random pairs do cross

    // The parameter range maps the reported parameters.
    const Bezier line(Point2(20, -5), Point2(20, 5), Point2(20, 20), Point2(20, 30));
    QVector<Point2> pts;
    QVector<float> params;
    ASSERT_TRUE(IntersectBeziers(kCrossingArch, line, 0.01f, pts, params, 0.0f, 1.0f));
    ASSERT_EQ(pts.size(), 1);
    EXPECT_NEAR(params[0], 0.5f, 1e-3);
    EXPECT_NEAR(pts[0].y, 15.0f, 1e-2);
    pts.clear();
    params.clear();
    ASSERT_TRUE(IntersectBeziers(kCrossingArch, line, 0.01f, pts, params, 0.5f, 0.75f));
    EXPECT_NEAR(params[0], 0.625f, 1e-3);
}

TEST(IntersectBeziers, CrossingsAtASubdivisionPointAreFound)
{
    // Integer-coordinate curves against their mirror image in the vertical
    // line through B(0.5): both cross exactly where the search splits them.
    std::mt19937 rng(30);
    std::uniform_int_distribution<int> coord(0, 40);
    int checked = 0;
    for (int n = 0; n < 400; ++n) {
        auto p = [&] { return Point2(float(coord(rng)), float(coord(rng))); };
        const Bezier a(p(), p(), p(), p());
        const Point2 mid = a.PointAt(0.5f);
        auto mirror = [&](const Point2& q) { return Point2(2.0f * mid.x - q.x, q.y); };
        const Bezier b(mirror(a.p0), mirror(a.c1), mirror(a.c2), mirror(a.p3));
        // Leave out tangent meetings (no clean crossing) and curves that are
        // their own mirror image (the same point set).
        const Point2 ta = a.TangentAt(0.5f);
        const Point2 tb = b.TangentAt(0.5f);
        if (std::fabs(ta.Cross(tb)) < 0.2f * ta.Length() * tb.Length())
            continue;
        if ((b.p0 - a.p3).Length() < 1e-3f && (b.c1 - a.c2).Length() < 1e-3f)
            continue;
        QVector<Point2> points;
        QVector<float> params;
        IntersectBeziers(a, b, 0.01f, points, params);
        bool atMiddle = false;
        for (int i = 0; i < points.size(); ++i)
            atMiddle = atMiddle || ((points[i] - mid).Length() < 1e-3f && std::fabs(params[i] - 0.5f) < 1e-3f);
        EXPECT_TRUE(atMiddle) << "curve " << n << ": (" << a.p0.x << "," << a.p0.y << ") (" << a.c1.x << ","
                              << a.c1.y << ") (" << a.c2.x << "," << a.c2.y << ") (" << a.p3.x << ","
                              << a.p3.y << ")";
        const QVector<Point2> ends{a.p0, a.p3};
        ExpectSameSets(Without(points, ends, 0.05f), Without(PolylineCrossings(Fine(a), Fine(b)), ends, 0.05f),
                       0.05f);
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

TEST(IntersectBeziers, SCurveWithItsMidpointOnTheChordIsNotStraight)
{
    // B(0.5) = (20, 10) lies on the chord, yet the curve swings 10 above and
    // below it; mirrored in the line y = 10 it crosses itself three times.
    const Bezier s(Point2(0, 0), Point2(10, 30), Point2(30, -10), Point2(40, 20));
    const Bezier mirrored(Point2(0, 20), Point2(10, -10), Point2(30, 30), Point2(40, 0));
    const QVector<Point2> want = PolylineCrossings(Fine(s), Fine(mirrored));
    for (float tol : {0.01f, 0.1f, 1.0f}) {
        QVector<Point2> points;
        QVector<float> params;
        IntersectBeziers(s, mirrored, tol, points, params);
        EXPECT_EQ(points.size(), 3) << "tolerance " << tol;
        ExpectSameSets(points, want, std::max(0.05f, 2.0f * tol));
    }
}

TEST(IntersectBeziers, RandomCrossingsMatchDenseFlattening)
{
    // Many pairs with integer coordinates (shared and mirrored points are
    // common there) checked against the dense polyline crossings.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 20);
    int crossings = 0;
    for (int n = 0; n < 300; ++n) {
        auto p = [&] { return Point2(float(coord(rng)), float(coord(rng))); };
        const Bezier a(p(), p(), p(), p());
        const Bezier b(p(), p(), p(), p());
        const QVector<PolylineCrossing> crossingsOfFine = PolylineCrossingsWithAngles(Fine(a), Fine(b));
        QVector<Point2> want;
        for (const PolylineCrossing& c : crossingsOfFine)
            want.append(c.at);
        // Keep the oracle away from A's ends and from places where the curves
        // only touch or run along each other (the oracle is unsure there):
        // where any pair of segments meeting at the crossing meets flat.
        QVector<Point2> unsure{a.p0, a.p3};
        for (const Point2& w : want) {
            float best = 1e9f;
            for (const PolylineCrossing& c : crossingsOfFine)
                if ((c.at - w).Length() < 1e-3f)
                    best = std::min(best, c.sine);
            if (best < 0.1f)
                unsure.append(w);
        }
        want = Without(want, unsure, 0.2f);
        QVector<Point2> points;
        QVector<float> params;
        IntersectBeziers(a, b, 0.01f, points, params);
        ExpectSameSets(Without(points, unsure, 0.2f), want, 0.05f);
        crossings += want.size();
    }
    EXPECT_GT(crossings, 100);
}

TEST(IntersectBeziers, CurveWithItselfGivesNothing)
{
    QVector<Point2> points;
    QVector<float> params;
    EXPECT_FALSE(IntersectBeziers(kCrossingArch, kCrossingArch, 0.01f, points, params));
    EXPECT_TRUE(points.isEmpty());
}

TEST(IntersectBeziers, AdjacentSegmentsNeverCrossAtTheirSharedVertex)
{
    const Point2 v = kCrossingArch.p3;
    const Point2 tangentIn = v - kCrossingArch.c2;
    struct Case { const char* name; Bezier next; };
    const Case cases[] = {
        {"sharp corner", Bezier(v, Point2(50, -20), Point2(60, 0), Point2(70, 10))},
        {"smooth join", Bezier(v, v + tangentIn, Point2(60, -30), Point2(70, 0))},
        {"straight continuation", Bezier(v, v + tangentIn * (1.0f / 3), v + tangentIn * (2.0f / 3), v + tangentIn)},
        {"hairpin inside the arch", Bezier(v, Point2(36, 5), Point2(30, 6), Point2(20, 5))},
        {"hairpin outside", Bezier(v, Point2(41, 4), Point2(45, 15), Point2(50, 30))},
        {"back along the base", Bezier(v, Point2(30, 0), Point2(10, 0), Point2(0.5f, 0))},
    };
    for (const Case& c : cases) {
        const Bezier a = kCrossingArch;
        const Bezier b = c.next;
        // The oracle shows that they meet only at the vertex.
        ASSERT_TRUE(Without(PolylineCrossings(Fine(a), Fine(b)), {v}, 0.01f).isEmpty()) << c.name;
        // Every orientation: the vertex at A's end or start, B's start or end.
        const std::pair<Bezier, Bezier> pairs[] = {
            {a, b}, {b, a}, {a.Reversed(), b}, {a, b.Reversed()}, {b.Reversed(), a.Reversed()}};
        for (const auto& [first, second] : pairs) {
            // Also when A's parameters are mapped into a range whose ends are not 0 and 1,
            // so that the vertex is not an end of the reported parameter range.
            for (const auto& [t0, t1] : {std::pair(0.0f, 1.0f), std::pair(0.2f, 0.6f)}) {
                for (float tol : {0.1f, 0.01f, 0.0001f}) {
                    QVector<Point2> points;
                    QVector<float> params;
                    EXPECT_FALSE(IntersectBeziers(first, second, tol, points, params, t0, t1))
                        << c.name << " tol " << tol << " range " << t0 << ".." << t1;
                    EXPECT_TRUE(points.isEmpty()) << c.name << " " << points.value(0).x << "," << points.value(0).y;
                }
            }
        }
    }
}

TEST(IntersectBeziers, AdjacentSegmentsStillCrossAwayFromTheVertex)
{
    // B leaves A's end and loops back over A.
    const Bezier b(kCrossingArch.p3, Point2(40, 40), Point2(0, 30), Point2(10, -10));
    const QVector<Point2> want = Without(PolylineCrossings(Fine(kCrossingArch), Fine(b)), {kCrossingArch.p3}, 0.01f);
    ASSERT_FALSE(want.isEmpty());
    QVector<Point2> points;
    QVector<float> params;
    EXPECT_TRUE(IntersectBeziers(kCrossingArch, b, 0.01f, points, params));
    ExpectSameSets(points, want, 0.05f);
}

TEST(IntersectBeziers, TouchingAtAnEndOfAIsNoCrossing)
{
    // A starts on the middle of B (a T junction).
    const Point2 onB = kCrossingArch.PointAt(0.5f);
    const Bezier a(onB, onB + Point2(1, 5), onB + Point2(2, 10), onB + Point2(3, 20));
    QVector<Point2> points;
    QVector<float> params;
    EXPECT_FALSE(IntersectBeziers(a, kCrossingArch, 0.01f, points, params));
}

TEST(FindSelfIntersections, ReportsTheLoopCrossingOnBothBranches)
{
    const Bezier loop(Point2(0, 0), Point2(40, 30), Point2(-20, 30), Point2(20, 0));
    QVector<Point2> points{Point2(-99, -99)};
    QVector<float> params{0.0f};
    ASSERT_TRUE(loop.FindSelfIntersections(0.01f, points, params));
    ASSERT_EQ(points.size(), params.size());
    points.removeFirst();
    params.removeFirst();

    const QVector<Point2> fine = Fine(loop);
    const QVector<Point2> want = PolylineCrossings(fine, fine, true);
    ASSERT_FALSE(want.isEmpty());
    ExpectSameSets(points, want, 0.05f);
    bool early = false, late = false;
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_NE(params[i], 0.5f);
        EXPECT_LT((loop.PointAt(params[i]) - points[i]).Length(), 0.1f);
        early = early || params[i] < 0.5f;
        late = late || params[i] > 0.5f;
    }
    EXPECT_TRUE(early && late);

    QVector<Point2> none;
    QVector<float> noParams;
    EXPECT_FALSE(kCrossingArch.FindSelfIntersections(0.01f, none, noParams));
    EXPECT_TRUE(none.isEmpty());
}

TEST(IntersectSegmentBezier, CrossingsMatchTheClosedForm)
{
    // The arch's height is 60 t (1 - t): it meets y = 10 where t = (1 +- sqrt(1/3)) / 2.
    QVector<Point2> points;
    QVector<float> params;
    ASSERT_TRUE(IntersectSegmentBezier(Point2(-5, 10), Point2(45, 10), kCrossingArch, points, params));
    ASSERT_EQ(points.size(), 2);
    const double root = std::sqrt(1.0 / 3.0);
    EXPECT_NEAR(params[0], (1 - root) / 2, 1e-5);
    EXPECT_NEAR(params[1], (1 + root) / 2, 1e-5);
    for (const Point2& p : points)
        EXPECT_NEAR(p.y, 10.0f, 1e-3);

    // A segment that stops before the second crossing.
    points.clear();
    params.clear();
    IntersectSegmentBezier(Point2(-5, 10), Point2(20, 10), kCrossingArch, points, params);
    EXPECT_EQ(points.size(), 1);

    // A segment missing the curve.
    points.clear();
    params.clear();
    EXPECT_FALSE(IntersectSegmentBezier(Point2(-5, 30), Point2(45, 30), kCrossingArch, points, params));
}

TEST(IntersectSegmentBezier, StraightCurves)
{
    const Bezier straight(Point2(0, 0), Point2(10, 0), Point2(20, 0), Point2(30, 0));
    // Along its own chord: each end point twice (end-point tests), nothing from the roots.
    QVector<Point2> points;
    QVector<float> params;
    ASSERT_TRUE(IntersectSegmentBezier(straight.p0, straight.p3, straight, points, params));
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points[0], straight.p0);
    EXPECT_EQ(points[1], straight.p3);
    EXPECT_EQ(points[2], straight.p0);
    EXPECT_EQ(params[2], 0.0f);
    EXPECT_EQ(points[3], straight.p3);
    EXPECT_EQ(params[3], 1.0f);

    // Its cubic term vanishes, yet a segment across its middle is found.
    points.clear();
    params.clear();
    ASSERT_TRUE(IntersectSegmentBezier(Point2(12, -5), Point2(12, 5), straight, points, params));
    ASSERT_EQ(points.size(), 1);
    EXPECT_NEAR(points[0].x, 12.0f, 1e-4);
    EXPECT_NEAR(params[0], 0.4f, 1e-5);
}

TEST(SegmentHitsBezier, OnlyItsOwnPointsCount)
{
    QVector<Point2> points;
    QVector<float> params;
    EXPECT_TRUE(SegmentHitsBezier(Point2(20, 0), Point2(20, 30), kCrossingArch, points, params));
    // Points already in the vector say nothing about a segment that misses.
    EXPECT_FALSE(SegmentHitsBezier(Point2(-5, 30), Point2(45, 30), kCrossingArch, points, params));
}

TEST(LineIntersections, LinesAndSegments)
{
    struct Case { Point2 a1, a2, b1, b2; bool lines; bool segments; Point2 at; float tA, tB; };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true, true, {5, 0}, 0.5f, 0.5f},
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, true, {5, 5}, 0.5f, 0.5f},
        {{0, 0}, {2, 0}, {5, -5}, {5, 5}, true, false, {5, 0}, 2.5f, 0.5f},     // beyond A
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, true, false, {5, 0}, 0.5f, -0.25f},   // beyond B
        {{0, 0}, {10, 0}, {10, 0}, {10, 5}, true, true, {10, 0}, 1.0f, 0.0f},   // end points touch
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, false, {}, -7, -7},            // parallel
    };
    for (const Case& c : cases) {
        Point2 p(-7, -7);
        EXPECT_EQ(IntersectLines(c.a1, c.a2, c.b1, c.b2, p), c.lines);
        if (c.lines) {
            EXPECT_EQ(p, c.at);
        }
        Vec2d pd;
        EXPECT_EQ(IntersectLinesD(Vec2d(c.a1), Vec2d(c.a2), Vec2d(c.b1), Vec2d(c.b2), pd), c.lines);
        if (c.lines) {
            EXPECT_EQ(pd.ToPoint2(), c.at);
        }
        Point2 q(-7, -7);
        EXPECT_EQ(IntersectSegments(c.a1, c.a2, c.b1, c.b2, q), c.segments);
        float tA = -7, tB = -7;
        EXPECT_EQ(IntersectSegmentsT(c.a1, c.a2, c.b1, c.b2, q, tA, tB), c.segments);
        // Parameters are written whenever computed, also when the crossing is rejected.
        EXPECT_FLOAT_EQ(tA, c.tA);
        EXPECT_FLOAT_EQ(tB, c.tB);
    }
}

TEST(SegmentDistance, DockingGaps)
{
    struct Case { Point2 a1, a2, b1, b2; bool measured; float gapX; };
    const Case cases[] = {
        {{10, 0}, {10, 10}, {13, 5}, {13, 15}, true, -3},
        {{10, 10}, {10, 0}, {13, 15}, {13, 5}, true, -3},            // end points in any order
        {{10.005f, 0}, {10.005f, 10}, {10, 0}, {10, 10}, true, 0},   // below 0.01 is 0
        {{20, 0}, {20, 10}, {13, 2}, {13, 4}, true, 7},
        {{10, 0}, {10, 10}, {13, 11}, {13, 15}, false, 0},           // no common height
        {{0, 0}, {10, 10}, {5, 0}, {15, 10}, true, -5},              // slanted, parallel
    };
    for (const Case& c : cases) {
        float gap = 99;
        EXPECT_EQ(SegmentDistanceAlongX(c.a1, c.a2, c.b1, c.b2, gap), c.measured) << c.a1.x << "," << c.b1.x;
        if (c.measured) {
            EXPECT_NEAR(gap, c.gapX, 1e-5);
        }
        // The same geometry mirrored over the diagonal measures along Y.
        auto swap = [](const Point2& p) { return Point2(p.y, p.x); };
        float gapY = 99;
        EXPECT_EQ(SegmentDistanceAlongY(swap(c.a1), swap(c.a2), swap(c.b1), swap(c.b2), gapY), c.measured);
        if (c.measured) {
            EXPECT_NEAR(gapY, c.gapX, 1e-5);
        }
    }
}
