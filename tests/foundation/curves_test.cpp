/*
 * Checks the curve, segment, arc and circle-fit math against answers got another way: closed
 * forms, finite differences, dense sampling and small cases worked by hand. Tables of inputs run
 * through a function and are compared within a tolerance that suits float; where two routes must
 * agree exactly, as flattened bounds and flattened lists, there is none. LogCapture has to be
 * alive before a call whose messages are counted, and its list is shared by the whole process, so
 * counts are read before it is cleared or stripped of duplicates.
 */
#include "foundation/curvemath.h"

#include <QStringList>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Collects every debug line written while it lives.
class LogCapture
{
public:
    // Qt's message handler is a plain function pointer without a context argument, so the lines
    // live in a static list instead of the object. Clearing it here gives each capture a fresh
    // start; a second capture inside a live one would wipe the first one's lines.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::Handle); Lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) { Lines().append(text); }
    QtMessageHandler previous = nullptr;
};

float DistanceToPolyline(const Point2& p, const QVector<Point2>& poly)
{
    float best = 1e30f;
    for (int i = 0; i + 1 < poly.size(); ++i)
        best = std::min(best, DistancePointToSegment(p, poly[i], poly[i + 1]));
    return best;
}

// Nearest distance to the curve by brute force.
float DenseDistance(const Point2& p, const Bezier& b, float* bestT = nullptr)
{
    float best = 1e30f;
    // Rounding aside, a sample cannot be nearer than the true minimum, so the result errs upwards.
    // On kArch, which moves at most about 67 units per unit of t, neighbouring samples are at most
    // about 0.0034 apart.
    const int n = 20000;
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / n;
        const float d = (b.PointAt(t) - p).Length();
        if (d < best) {
            best = d;
            if (bestT)
                *bestT = t;
        }
    }
    return best;
}

// Symmetric about x = 20, with its middle at ((0 + 30 + 90 + 40) / 8, (60 + 60) / 8) = (20, 15),
// which a test below uses as an exact value.
const Bezier kArch(Point2(0, 0), Point2(10, 20), Point2(30, 20), Point2(40, 0));
const Bezier kS(Point2(0, 0), Point2(10, 10), Point2(20, -10), Point2(30, 0));   // midpoint on the chord

} // namespace

TEST(BezierMath, EvaluationMatchesClosedFormAndFiniteDifferences)
{
    struct Case { float t; Point2 expected; };
    // (0,0) (0,1) (1,1) (1,0): x = 3t^2 - 2t^3, y = 3t(1-t)
    const Bezier b(Point2(0, 0), Point2(0, 1), Point2(1, 1), Point2(1, 0));
    const Case cases[] = {{0, {0, 0}}, {1, {1, 0}}, {0.5f, {0.5f, 0.75f}}, {0.25f, {0.15625f, 0.5625f}}};
    for (const Case& c : cases) {
        const Point2 p = b.PointAt(c.t);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.t;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.t;
    }
    for (float t : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) {
        // The tangent is the plain derivative, not a unit vector: at t = 0 it is 3 * (c1 - p0) =
        // (30, 60). Clamping at 0 and 1 makes the difference one-sided there, with an error near h
        // / 2 * 120 = 0.06, which the tolerance of 0.1 has to cover.
        const float h = 1e-3f;
        const float lo = std::max(0.0f, t - h), hi = std::min(1.0f, t + h);
        const Point2 fd = (kArch.PointAt(hi) - kArch.PointAt(lo)) / (hi - lo);
        const Point2 tan = kArch.TangentAt(t);
        EXPECT_NEAR(tan.x, fd.x, 0.1) << t;
        EXPECT_NEAR(tan.y, fd.y, 0.1) << t;
    }
}

TEST(BezierMath, SplitsAndSubCurvesTraceTheSameCurve)
{
    for (float t : {0.3f, 0.5f, 0.9f}) {
        // The seven points are two cubics sharing p[3]. A parameter u of the first part is u * t
        // of the whole, and of the second t + u * (1 - t): with t = 0.3 and u = 0.6 these are 0.18
        // and 0.72.
        const BezierSplit s = kArch.Split(t);
        EXPECT_EQ(s.p[0], kArch.p0);
        EXPECT_EQ(s.p[6], kArch.p3);
        for (float u : {0.0f, 0.2f, 0.6f, 1.0f}) {
            const Point2 a = s.First().PointAt(u), ea = kArch.PointAt(u * t);
            const Point2 b = s.Second().PointAt(u), eb = kArch.PointAt(t + u * (1 - t));
            EXPECT_NEAR(a.x, ea.x, 1e-4); EXPECT_NEAR(a.y, ea.y, 1e-4);
            EXPECT_NEAR(b.x, eb.x, 1e-4); EXPECT_NEAR(b.y, eb.y, 1e-4);
        }
    }
    const BezierSplit half = kArch.SplitHalf();
    EXPECT_EQ(half.p[3], Point2(20, 15));

    // Every ordering and every exact 0 / 1 branch.
    const std::pair<float, float> ranges[] = {{0, 1}, {1, 0}, {0, 0.4f}, {1, 0.4f}, {0.4f, 0},
                                              {0.4f, 1}, {0.25f, 0.75f}, {0.75f, 0.25f}, {0.1f, 0.2f}};
    for (const auto& [t0, t1] : ranges) {
        const Bezier sub = kArch.SubCurve(t0, t1);
        // t0 above t1 means that the piece runs backwards, and one formula covers both ways: 0.75
        // to 0.25 at u = 0.3 is 0.75 - 0.15 = 0.6 on the whole curve.
        for (float u : {0.0f, 0.3f, 0.5f, 1.0f}) {
            const Point2 got = sub.PointAt(u);
            const Point2 want = kArch.PointAt(t0 + u * (t1 - t0));
            EXPECT_NEAR(got.x, want.x, 1e-4) << t0 << ".." << t1 << " at " << u;
            EXPECT_NEAR(got.y, want.y, 1e-4) << t0 << ".." << t1 << " at " << u;
        }
    }
    const Bezier fwd = kArch.SubCurve(0.25f, 0.75f);
    EXPECT_EQ(kArch.SubCurve(0.75f, 0.25f), fwd.Reversed());
}

TEST(FlattenBezier, StraightCurveGivesThreePoints)
{
    QVector<Point2> out{Point2(-1, -1)};  // existing contents stay
    FlattenBezier(Point2(0, 0), Point2(1, 1), Point2(2, 2), Point2(3, 3), 0.01f, out);
    // One old point and three new: even a straight curve is split once, so its midpoint (1.5, 1.5)
    // is listed between the ends.
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], Point2(-1, -1));
    EXPECT_EQ(out[1], Point2(0, 0));
    EXPECT_EQ(out[2], Point2(1.5f, 1.5f));
    EXPECT_EQ(out[3], Point2(3, 3));

    QVector<Vec2d> outD;
    // Zero tolerance still ends after one split here, because the control points lie exactly on
    // the chord; a curved piece runs on to the depth limit, as the next test shows.
    FlattenBezierD(Vec2d(0, 0), Vec2d(1, 0), Vec2d(2, 0), Vec2d(3, 0), 0.0, outD);
    EXPECT_EQ(outD.size(), 3);
}

TEST(FlattenBezier, ZeroToleranceStopsAtTheDepthLimitAndSaysSo)
{
    LogCapture log;
    QVector<Point2> out;
    FlattenBezier(kArch.p0, kArch.c1, kArch.c2, kArch.p3, 0.0f, out);
    // Ten levels of halving give 2^10 = 1024 pieces and so 1025 points, and each piece stopped by
    // the limit writes its own line.
    EXPECT_EQ(out.size(), 1025);
    EXPECT_EQ(out.first(), kArch.p0);
    EXPECT_EQ(out.last(), kArch.p3);
    EXPECT_EQ(LogCapture::Lines().size(), 1024);
    EXPECT_EQ(LogCapture::Lines().first(), QString("subDiv depth >= 10 - this is probably bad"));
    // removeDuplicates returns how many it took out: 1023 of 1024 means a single distinct text. It
    // also changes the shared list, so the size and the first line are read before it.
    EXPECT_EQ(LogCapture::Lines().removeDuplicates(), 1023);

    LogCapture::Lines().clear();
    QVector<Vec2d> outD;
    FlattenBezierD(Vec2d(kArch.p0), Vec2d(kArch.c1), Vec2d(kArch.c2), Vec2d(kArch.p3), 0.0, outD);
    EXPECT_EQ(outD.size(), 1025);
    EXPECT_EQ(LogCapture::Lines().size(), 1024);
}

// The bounds of the flattened points, taken without listing them, are the
// very same floats as including every listed point, whatever the bounds held
// before: random curves, tolerances and starting rectangles (empty, around
// the ends, partly over the curve, holding it all).
TEST(FlattenBezier, BoundsOfTheFlattenedPointsAreTheListsToTheBit)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> coord(-200.0f, 200.0f);
    const float tolerances[] = {0.001f, 0.01f, 0.05f, 1.0f};
    int skippedSome = 0;
    // The same i % 4 picks tolerance and start, so each tolerance meets one kind of start: 0.001
    // the single point, 1.0 the rectangle that holds the whole curve.
    for (int i = 0; i < 2000; ++i) {
        const Point2 p0(coord(rng), coord(rng)), c1(coord(rng), coord(rng)), c2(coord(rng), coord(rng)),
            p3(coord(rng), coord(rng));
        const float tol = tolerances[i % 4];
        Rect2 start;
        switch (i % 4) {
        case 0: start = Rect2::FromPoint(p0); break;
        case 1: start = Rect2::FromPoints(p0, p3); break;
        case 2: start = Rect2(coord(rng), coord(rng), 120.0f, 80.0f); break;
        // Control coordinates lie within 200 of zero and a cubic stays in the hull of its control
        // points, so this start, from -400 to 400, is never widened.
        default: start = Rect2(-400.0f, -400.0f, 800.0f, 800.0f); break;
        }
        QVector<Point2> flat;
        FlattenBezier(p0, c1, c2, p3, tol, flat);
        Rect2 listed = start;
        int inside = 0;
        for (const Point2& q : flat) {
            inside += listed.ContainsPoint(q) ? 1 : 0;
            listed.IncludePoint(q);
        }
        // A start around the ends holds both of them already, so more than two means that points
        // between them added nothing either.
        skippedSome += inside > 2 ? 1 : 0;
        Rect2 direct = start;
        IncludeFlattenedBezier(p0, c1, c2, p3, tol, direct);
        ASSERT_EQ(direct.x, listed.x) << i;
        ASSERT_EQ(direct.y, listed.y) << i;
        ASSERT_EQ(direct.w, listed.w) << i;
        ASSERT_EQ(direct.h, listed.h) << i;
    }
    // Starts that hold the whole curve can supply at most 500 of the 2000, so the others must
    // contribute too; otherwise the comparison would say little about points that change nothing.
    EXPECT_GT(skippedSome, 500);

    // Down to the depth limit (no tolerance, or one far below the curves'
    // size), from every kind of start, and far from the origin, where the
    // rectangle's edges round: still the list's floats.
    LogCapture log;
    // Near 7000 neighbouring floats are about 0.0005 apart, so x + w and y + h round there and the
    // order of the inclusions can show in the result.
    const Point2 offsets[] = {Point2(0, 0), Point2(3000.5f, -7000.25f)};
    for (int i = 0; i < 64; ++i) {
        // Start, offset and tolerance change at different rates, so the 16 combinations come up
        // four times each: i = 13 gives the start around the ends, the far offset and tolerance 0.
        const Point2 o = offsets[(i / 4) % 2];
        const Point2 p0 = o + Point2(coord(rng), coord(rng)), c1 = o + Point2(coord(rng), coord(rng)),
                     c2 = o + Point2(coord(rng), coord(rng)), p3 = o + Point2(coord(rng), coord(rng));
        const float tol = (i / 8) % 2 ? 0.0f : 1e-5f;
        Rect2 start;
        switch (i % 4) {
        case 0: start = Rect2::FromPoint(p0); break;
        case 1: start = Rect2::FromPoints(p0, p3); break;
        case 2: start = Rect2(o.x + coord(rng), o.y + coord(rng), 120.0f, 80.0f); break;
        default: start = Rect2(o.x - 100.0f, o.y - 100.0f, 200.0f, 200.0f); break;
        }
        QVector<Point2> flat;
        FlattenBezier(p0, c1, c2, p3, tol, flat);
        Rect2 listed = start;
        for (const Point2& q : flat)
            listed.IncludePoint(q);
        Rect2 direct = start;
        IncludeFlattenedBezier(p0, c1, c2, p3, tol, direct);
        ASSERT_EQ(direct.x, listed.x) << "deep " << i;
        ASSERT_EQ(direct.y, listed.y) << "deep " << i;
        ASSERT_EQ(direct.w, listed.w) << "deep " << i;
        ASSERT_EQ(direct.h, listed.h) << "deep " << i;
    }
    // A piece the limit stops is said so for the bounds as for the list.
    LogCapture::Lines().clear();
    Rect2 deep = Rect2::FromPoint(kArch.p0);
    IncludeFlattenedBezier(kArch.p0, kArch.c1, kArch.c2, kArch.p3, 0.0f, deep);
    // More than zero is all that is asked, not the list's 1024, since pieces already inside the
    // rectangle need no walk.
    const int said = LogCapture::Lines().size();
    EXPECT_GT(said, 0);
    EXPECT_EQ(LogCapture::Lines().removeDuplicates(), said - 1);
    EXPECT_EQ(LogCapture::Lines().value(0), QString("subDiv depth >= 10 - this is probably bad"));
}

// The same, case by case, for curves whose pieces meet the rectangle in
// every way: wholly inside it (nothing to walk), wholly outside, with
// control points on its edges, touching an edge at an end, widening it on
// one side or on all four, and far from the origin where its far edges
// round; from an empty rectangle, one around the ends and a loose one.
TEST(FlattenBezier, BoundsOfCurvesInsideOutsideAndTouchingAreTheListsToTheBit)
{
    struct Case {
        const char* name;
        Bezier curve;
        Rect2 start;
        float tolerance;
    };
    const Point2 far(3000.5f, -7000.25f);
    // A symmetric bulge reaches three quarters of its handles' height. Handles of 10 give 7.5,
    // within the start although the control points are on its edges; handles of 30 give 22.5, past
    // the far edge at 15.
    const Case cases[] = {
        {"inside, held by the start", kArch, Rect2(-50.0f, -50.0f, 200.0f, 200.0f), 0.05f},
        {"control points on the edges", Bezier(Point2(0, 0), Point2(0, 10), Point2(10, 10), Point2(10, 0)),
         Rect2(0.0f, 0.0f, 10.0f, 10.0f), 0.01f},
        {"bulging past the top edge only", Bezier(Point2(0, 0), Point2(0, 30), Point2(10, 30), Point2(10, 0)),
         Rect2(-5.0f, -5.0f, 20.0f, 20.0f), 0.01f},
        {"touching an edge at its end", Bezier(Point2(10, 0), Point2(20, 5), Point2(30, -5), Point2(40, 0)),
         Rect2(0.0f, 0.0f, 10.0f, 10.0f), 0.05f},
        {"wholly outside", Bezier(Point2(100, 100), Point2(140, 160), Point2(180, 60), Point2(220, 120)),
         Rect2(0.0f, 0.0f, 10.0f, 10.0f), 0.05f},
        {"widening all four sides", Bezier(Point2(0, 0), Point2(-200, 300), Point2(300, -200), Point2(1, 1)),
         Rect2::FromPoint(Point2(0, 0)), 0.05f},
        {"from the empty rectangle", kS, Rect2(), 0.01f},
        {"around its ends", kS, Rect2::FromPoints(kS.p0, kS.p3), 0.001f},
        {"a loop", Bezier(Point2(0, 0), Point2(100, 100), Point2(-100, 100), Point2(0, 0)), Rect2(), 0.05f},
        {"a straight curve", Bezier(Point2(0, 0), Point2(1, 1), Point2(2, 2), Point2(3, 3)), Rect2(), 0.01f},
        {"far out, edges rounding",
         Bezier(far + Point2(0.1f, 0.3f), far + Point2(-40.7f, 90.1f), far + Point2(60.3f, -50.9f),
                far + Point2(20.2f, 0.7f)),
         Rect2(far.x - 0.3f, far.y + 0.1f, 0.7f, 0.9f), 0.01f},
        {"far out, a tiny curve", Bezier(far, far + Point2(0.01f, 0.02f), far + Point2(0.03f, -0.01f),
                                         far + Point2(0.04f, 0.0f)),
         Rect2::FromPoint(far), 0.0001f},
    };
    for (const Case& c : cases) {
        const Bezier& b = c.curve;
        QVector<Point2> flat;
        FlattenBezier(b.p0, b.c1, b.c2, b.p3, c.tolerance, flat);
        Rect2 listed = c.start;
        for (const Point2& q : flat)
            listed.IncludePoint(q);
        Rect2 direct = c.start;
        IncludeFlattenedBezier(b.p0, b.c1, b.c2, b.p3, c.tolerance, direct);
        // Comparing bytes also tells -0.0 from 0.0, which == does not. It relies on Rect2 having
        // no padding, whose bytes would not be fixed.
        EXPECT_EQ(std::memcmp(&direct, &listed, sizeof(Rect2)), 0)
            << c.name << ": " << direct.x << " " << direct.y << " " << direct.w << " " << direct.h << " against "
            << listed.x << " " << listed.y << " " << listed.w << " " << listed.h;
    }
}

TEST(FlattenBezier, PolylineStaysWithinToleranceOfTheCurve)
{
    const Bezier curves[] = {kArch, kS, Bezier(Point2(0, 0), Point2(50, 0), Point2(0, 50), Point2(50, 50)),
                             Bezier(Point2(5, 5), Point2(5.1f, 5.3f), Point2(5.4f, 5.2f), Point2(5.5f, 5))};
    for (const Bezier& b : curves) {
        for (float tol : {0.1f, 0.01f}) {
            QVector<Point2> poly;
            FlattenBezier(b.p0, b.c1, b.c2, b.p3, tol, poly);
            float worst = 0.0f;
            for (int i = 0; i <= 2000; ++i)
                worst = std::max(worst, DistanceToPolyline(b.PointAt(i / 2000.0f), poly));
            EXPECT_LE(worst, tol * 1.5f) << "tolerance " << tol << ", " << poly.size() << " points";
            // 1025 points is what a full run to the depth limit gives; staying under 400 shows
            // that the accuracy is not bought by splitting everything.
            EXPECT_LT(poly.size(), 400);
        }
    }
    // The S-curve's midpoint lies on its chord: only the control-point test splits it.
    QVector<Point2> poly;
    FlattenBezier(kS.p0, kS.c1, kS.c2, kS.p3, 0.1f, poly);
    // Three points are what a curve taken as straight gives. Here they would be (0, 0), (15, 0)
    // and (30, 0), a flat line that misses both bends.
    EXPECT_GT(poly.size(), 3);
}

TEST(NearestBezierParam, AgreesWithDenseSampling)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-20.0f, 60.0f);
    const Bezier curves[] = {kArch, kS, Bezier(Point2(0, 0), Point2(0, 30), Point2(40, 30), Point2(40, 0))};
    for (const Bezier& b : curves) {
        for (int i = 0; i < 100; ++i) {
            const Point2 p(u(rng), u(rng));
            float t = -1.0f;
            const float d = DistanceToBezier(p, b.p0, b.c1, b.c2, b.p3, t);
            const float dense = DenseDistance(p, b);
            EXPECT_GE(t, 0.0f);
            EXPECT_LE(t, 1.0f);
            EXPECT_NEAR(d, (b.PointAt(t) - p).Length(), 1e-4);
            // One-sided: the search may beat the samples, but must not settle on a farther local
            // minimum. At a distance of 50 the slack is 0.001 + 0.005.
            EXPECT_LE(d, dense + 1e-3f + dense * 1e-4f) << p.x << "," << p.y;
            EXPECT_FLOAT_EQ(NearestBezierParam(p, b.p0, b.c1, b.c2, b.p3), t);
        }
    }
    float t = -1;
    EXPECT_EQ(DistanceToBezier(kArch.PointAt(0.5f), kArch.p0, kArch.c1, kArch.c2, kArch.p3, t), 0.0f);
    EXPECT_NEAR(t, 0.5f, 1e-4);
    // No passes: the middle of the range.
    EXPECT_EQ(NearestBezierParamSearch(0, Point2(), 0.2f, 0.6f, 8, kArch.p0, kArch.c1, kArch.c2, kArch.p3), 0.4f);
}

TEST(PointNearBezier, AnswersFromTheCurveWithinASplitBudget)
{
    struct Case { Point2 p; float tol; bool near; };
    const Case cases[] = {
        {kArch.PointAt(0.0f), 0.01f, true},
        {kArch.PointAt(1.0f) + Point2(0.05f, 0), 0.1f, true},
        {Point2(-5, -5), 1.0f, false},          // outside the grown box
        {Point2(20, 40), 1.0f, false},
    };
    for (const Case& c : cases) {
        int splits = 0;
        EXPECT_EQ(PointNearBezier(c.p, kArch, c.tol, splits), c.near) << c.p.x << "," << c.p.y;
    }
    // A point on the middle of the curve needs splits and is found.
    int splits = 0;
    EXPECT_TRUE(PointNearBezier(kArch.PointAt(0.5f) + Point2(0, 0.2f), kArch, 0.5f, splits));
    EXPECT_GT(splits, 0);
    EXPECT_LE(splits, 10);
    // With the budget spent every further question answers true.
    splits = 10;
    // The point is far from the curve, so true can only come from the used-up budget: running out
    // errs towards near.
    EXPECT_TRUE(PointNearBezier(Point2(1000, 1000), kArch, 0.1f, splits));
}

TEST(SegmentMath, DistancesAndProjections)
{
    // line is the distance to the endless line, segment the one to the piece between a and b, and
    // t the unclamped position along it. For (-4, 3) the line is 3 away, but the nearest end a is
    // sqrt(16 + 9) = 5 away, with t = -4 / 10.
    struct Case { Point2 p, a, b; float line, segment, t; };
    const Case cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3, 3, 0.5f},
        {{-4, 3}, {0, 0}, {10, 0}, 3, 5, -0.4f},      // beyond a
        {{13, 4}, {0, 0}, {10, 0}, 4, 5, 1.3f},       // beyond b
        {{1, 1}, {0, 0}, {2, 2}, 0, 0, 0.5f},
        {{0, 0}, {0, 0}, {0, 5}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float t = -99;
        EXPECT_FLOAT_EQ(DistancePointToLine(c.p, c.a, c.b), c.line);
        EXPECT_FLOAT_EQ(ProjectPointToLine(c.p, c.a, c.b, t), c.line);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_FLOAT_EQ(DistancePointToSegment(c.p, c.a, c.b), c.segment);
        double td = -99;
        EXPECT_NEAR(DistancePointToLineD(Vec2d(c.p), Vec2d(c.a), Vec2d(c.b)), c.line, 1e-6);
        EXPECT_NEAR(ProjectPointToLineD(Vec2d(c.p), Vec2d(c.a), Vec2d(c.b), td), c.line, 1e-12);
        EXPECT_NEAR(td, c.t, 1e-7);
    }
    // Just beyond an end point, a distance whose square is below the floor is 0.
    EXPECT_EQ(DistancePointToSegment(Point2(-1e-6f, 0), Point2(0, 0), Point2(1, 0)), 0.0f);
    // A zero-length line measures to its point instead of dividing by zero.
    EXPECT_FLOAT_EQ(DistancePointToLine(Point2(3, 4), Point2(0, 0), Point2(0, 0)), 5.0f);

    EXPECT_EQ(MaxDeviationFromChord({Point2(0, 0), Point2(5, 5)}), 0.0f);
    EXPECT_EQ(MaxDeviationFromChord({}), 0.0f);
    // The chord lies on the x axis, so the deviations are 1 and 3; the side does not matter and
    // the largest counts.
    EXPECT_FLOAT_EQ(MaxDeviationFromChord({Point2(0, 0), Point2(2, 1), Point2(5, -3), Point2(10, 0)}), 3.0f);
}

TEST(SegmentMath, SegmentAgainstRectangle)
{
    const Rect2 r(0, 0, 10, 10);
    struct Case { Point2 a, b; bool hit; };
    // Touching counts: (-5, 5) to (5, -5) meets the rectangle at (0, 0) alone. The miss at the
    // top-left climbs 1.5 per unit and is at y = 11 when x reaches 0, one above the edge.
    const Case cases[] = {
        {{2, 2}, {8, 3}, true},        // wholly inside
        {{2, 5}, {8, 5}, true},        // horizontal, inside
        {{-5, 5}, {15, 5}, true},      // straight through
        {{5, -5}, {5, 15}, true},      // vertical through
        {{-5, 5}, {5, -5}, true},      // cuts the corner
        {{-5, -1}, {15, -1}, false},   // both below
        {{11, 0}, {12, 10}, false},    // both right
        {{-2, 8}, {2, 14}, false},     // misses past the top-left corner
        {{3, 3}, {3, 3}, false},       // a point is no segment
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentIntersectsRect(c.a, c.b, r), c.hit) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(SegmentIntersectsRect(c.b, c.a, r), c.hit);
    }
}

TEST(ArcToBeziers, PiecesFollowTheCircle)
{
    struct Case { float start, end; int pieces; };
    // A piece covers at most a quarter turn, so 100 degrees take two of 50. 1 + 3 pi asks for 540
    // degrees and gets 360, in four pieces; an end below the start turns the other way; a sweep of
    // 1e-6 or 0 adds nothing.
    const Case cases[] = {
        {0.0f, float(100 * kPi / 180), 2},
        {1.0f, float(1 + 3 * kPi), 4},     // capped at one full circle
        {0.0f, float(2 * kPi), 4},
        {0.5f, float(0.5 - kPi / 2), 1},   // clockwise quarter
        {2.0f, 0.0f, 2},
        {0.0f, 1e-6f, 0},
        {0.3f, 0.3f, 0},
    };
    const Point2 centre(12, -7);
    const float r = 25.0f;
    for (const Case& c : cases) {
        QVector<Point2> out;
        EXPECT_EQ(ArcToBeziers(centre, r, c.start, c.end, out), c.pieces) << c.start << ".." << c.end;
        // Each piece brings its own four points, so a joint is stored twice, as the last point of
        // one piece and the first of the next.
        ASSERT_EQ(out.size(), 4 * c.pieces);
        if (c.pieces == 0)
            continue;
        EXPECT_NEAR(out.first().x, centre.x + r * std::cos(c.start), 1e-4);
        EXPECT_NEAR(out.first().y, centre.y + r * std::sin(c.start), 1e-4);
        const double sweep = std::min(std::fabs(double(c.end) - c.start), 2 * kPi);
        const double dir = c.start < c.end ? 1 : -1;
        const double last = c.start + dir * sweep;
        EXPECT_NEAR(out.last().x, centre.x + r * std::cos(last), 2e-3);
        EXPECT_NEAR(out.last().y, centre.y + r * std::sin(last), 2e-3);
        // The cubic handle departs from the circle by 2.7e-4 r on a quarter turn and by
        // far less on smaller pieces.
        const double pieceSweep = sweep / c.pieces;
        const double radialTol = (pieceSweep > 1.5 ? 2.8e-4 : 2e-4) * r;
        double prevAngle = c.start;
        for (int piece = 0; piece < c.pieces; ++piece) {
            const Bezier b(out[4 * piece], out[4 * piece + 1], out[4 * piece + 2], out[4 * piece + 3]);
            if (piece > 0) {
                EXPECT_EQ(b.p0, out[4 * piece - 1]);
            }
            for (int i = 0; i <= 100; ++i) {
                const Point2 p = b.PointAt(i / 100.0f);
                EXPECT_NEAR((p - centre).Length(), r, radialTol) << "piece " << piece << " at " << i;
            }
            // Equal sweeps, in the asked direction.
            const Point2 e = b.p3 - centre;
            double angle = std::atan2(e.y, e.x);
            // atan2 answers between -pi and pi, so full turns are added until the angle lies ahead
            // of the last one. From start 1 the second end reads as -2.14 and becomes 4.14, a
            // quarter turn after 2.57.
            while (dir * (angle - prevAngle) <= 1e-6)
                angle += dir * 2 * kPi;
            EXPECT_NEAR(dir * (angle - prevAngle), sweep / c.pieces, 1e-4);
            prevAngle = angle;
        }
    }
}

TEST(FitCircle, PointsOnAnArcGiveItsCircle)
{
    QVector<Point2> pts;
    const Point2 centre(3, -4);
    for (int i = 0; i <= 20; ++i) {
        const double a = 0.2 + i * 0.05;
        pts.append(Point2(float(3 + 10 * std::cos(a)), float(-4 + 10 * std::sin(a))));
    }
    Point2 c;
    float r = 0, dev = 0;
    const float result = FitCircleToPoints(pts, c, r, dev);
    EXPECT_NEAR(c.x, centre.x, 1e-3);
    EXPECT_NEAR(c.y, centre.y, 1e-3);
    EXPECT_NEAR(r, 10.0f, 1e-3);
    // Midpoints of the chords sit inside the arc by r(1 - cos(step/2)).
    EXPECT_NEAR(dev, 10 * (1 - std::cos(0.025)), 1e-3);
    // The return value repeats the deviation, here about 0.0031, so a caller can test it against
    // kNoCircleFit or a tolerance at once.
    EXPECT_EQ(result, dev);
}

TEST(FitCircle, NoCircleThroughStraightOrZigzagPoints)
{
    // 9 is an arbitrary old value that shows which outputs a failure writes: points on one line
    // zero centre, radius and deviation, while the zigzag below leaves centre and radius and puts
    // kNoCircleFit in dev. The return value is the same in both, so it is the one to test.
    Point2 c(9, 9);
    float r = 9, dev = 9;
    EXPECT_EQ(FitCircleToPoints({Point2(0, 1), Point2(1, 2), Point2(2, 3), Point2(4, 5)}, c, r, dev), kNoCircleFit);
    EXPECT_EQ(c, Point2(0, 0));
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(dev, 0.0f);

    // A step that turns the other way around the centre fails and leaves centre and radius alone.
    c = Point2(9, 9);
    r = 9;
    const QVector<Point2> zigzag{Point2(10, 0), Point2(0, 10), Point2(-10, 0), Point2(0, 10.5f), Point2(0, -10)};
    EXPECT_EQ(FitCircleToPoints(zigzag, c, r, dev), kNoCircleFit);
    EXPECT_EQ(dev, kNoCircleFit);
    EXPECT_EQ(c, Point2(9, 9));
    EXPECT_EQ(r, 9.0f);

    // Too few points to define a circle: failure, not a read past the end.
    for (const QVector<Point2>& few : {QVector<Point2>{}, QVector<Point2>{Point2(1, 1)}}) {
        EXPECT_EQ(FitCircleToPoints(few, c, r, dev), kNoCircleFit);
        EXPECT_EQ(r, 0.0f);
    }
}

TEST(FitCircle, QuarterCircleBezierIsAnArc)
{
    const double k = 0.5523;
    const Vec2d centre(5, 5);
    const double r = 20;
    Vec2d c;
    double radius = 0;
    ASSERT_TRUE(FitCircleToBezier(Vec2d(25, 5), Vec2d(25, 5 + k * r), Vec2d(5 + k * r, 25), Vec2d(5, 25), c, radius));
    EXPECT_NEAR(c.x, centre.x, 1e-9);
    EXPECT_NEAR(c.y, centre.y, 1e-9);
    EXPECT_NEAR(radius, r, 1e-9);

    LogCapture log;
    Point2 cf;
    float rf = 0;
    ASSERT_TRUE(FitCircleToBezierF(Point2(25, 5), Point2(25, float(5 + k * r)), Point2(float(5 + k * r), 25),
                                   Point2(5, 25), cf, rf));
    EXPECT_NEAR(cf.x, 5.0f, 1e-4);
    EXPECT_NEAR(rf, 20.0f, 1e-4);
    // This successful fit in float writes two lines, so the capture has to be in place before the
    // call.
    EXPECT_EQ(LogCapture::Lines().size(), 2);

    struct Case { Bezier b; };
    const Bezier notArcs[] = {
        kArch,                                                              // not circular
        Bezier(Point2(0, 0), Point2(1, 0), Point2(2, 0), Point2(3, 0)),     // parallel normals
        Bezier(Point2(25, 5), Point2(25, 25), Point2(5, 25), Point2(5, 25)) // k far too large
    };
    for (const Bezier& b : notArcs) {
        // -1 cannot be a radius, so finding it afterwards shows that a failed fit left that output
        // alone.
        Vec2d cc(-1, -1);
        double rr = -1;
        EXPECT_FALSE(FitCircleToBezier(Vec2d(b.p0), Vec2d(b.c1), Vec2d(b.c2), Vec2d(b.p3), cc, rr));
        EXPECT_EQ(rr, -1);
        Point2 ccf(-1, -1);
        float rrf = -1;
        EXPECT_FALSE(FitCircleToBezierF(b.p0, b.c1, b.c2, b.p3, ccf, rrf));
        EXPECT_EQ(rrf, -1.0f);
    }
}
