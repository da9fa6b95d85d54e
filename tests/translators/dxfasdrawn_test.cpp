// Drawings as they were drawn: one small file for each way a reader can
// draw something else (periodic splines, MTEXT toggles, paper space and
// hidden layers, MINSERT arrays, fit-point splines, numbers too large for
// the document), each against geometry this test computes itself, and the
// import report that names what was left out.
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>

#include "document/groupshape.h"
#include "document/textshape.h"
#include "dxftestsupport.h"

namespace {

constexpr double kAsDrawnPi = 3.14159265358979323846;

// One SPLINE entity as the file gives it. Empty `weights` means a plain, not a rational, spline.
// The evaluation below needs `points.size() + degree + 1` knots, in file order.
struct AsDrawnSpline {
    int degree = 0;
    int flags = 0;
    QVector<double> knots;
    QVector<double> weights;
    QVector<QPointF> points;
};

// Reads the splines straight from the group pairs, without the translator under test, so the
// expected curves do not depend on it. A group 0 starts a new entity, and the pairs after it
// belong to that entity until the next group 0.
QVector<AsDrawnSpline> AsDrawnSplines(const QByteArray& file)
{
    QVector<AsDrawnSpline> out;
    bool in = false;
    // Holds the group 10 value until its group 20 arrives and completes the point, so x has to
    // come before y in the file.
    double x = 0.0;
    for (const DxfGroup& p : DxfGroupsOf(file)) {
        if (p.code == 0) {
            in = p.value == "SPLINE";
            if (in)
                out.append(AsDrawnSpline());
            continue;
        }
        // Other entities use the same codes with other meanings, so their pairs are passed over.
        if (!in)
            continue;
        AsDrawnSpline& s = out.last();
        switch (p.code) {
        case 70: s.flags = p.value.toInt(); break;
        case 71: s.degree = p.value.toInt(); break;
        case 40: s.knots.append(p.value.toDouble()); break;
        case 41: s.weights.append(p.value.toDouble()); break;
        case 10: x = p.value.toDouble(); break;
        case 20: s.points.append(QPointF(x, p.value.toDouble())); break;
        default: break;
        }
    }
    return out;
}

// De Boor's algorithm on the homogeneous points: the rational B-spline at
// t, for t inside the knot span [knots[degree], knots[n]).
QPointF AsDrawnDeBoor(const AsDrawnSpline& s, double t)
{
    const int p = s.degree;
    const int n = s.points.size();
    // Finds the span with knots[k] <= t < knots[k + 1], with k kept between p and n - 1. For
    // degree 3 and 6 points, k runs from 3 to 5. A t equal to a knot belongs to the span on its
    // right, which also steps over repeated knots.
    int k = p;
    while (k + 1 < n && t >= s.knots[k + 1])
        ++k;
    struct H {
        double x, y, w;
    };
    // Only the p + 1 control points k - p to k affect this span. They are multiplied by their
    // weights here, so that the blending below is plain linear interpolation.
    QVector<H> d(p + 1);
    for (int j = 0; j <= p; ++j) {
        const int i = j + k - p;
        const double w = s.weights.isEmpty() ? 1.0 : s.weights[i];
        d[j] = {s.points[i].x() * w, s.points[i].y() * w, w};
    }
    for (int r = 1; r <= p; ++r) {
        // j runs downwards because d[j] needs d[j - 1] from the previous round; upwards, it would
        // read a value already overwritten.
        for (int j = p; j >= r; --j) {
            const int i = j + k - p;
            // The two knots enclose the span found above in every round, so the divisor is not
            // zero as long as that span has a length.
            const double a = (t - s.knots[i]) / (s.knots[i + p - r + 1] - s.knots[i]);
            d[j] = {(1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y,
                    (1 - a) * d[j - 1].w + a * d[j].w};
        }
    }
    // Dividing by the blended weight turns the homogeneous point back into a plane one.
    return QPointF(d[p].x / d[p].w, d[p].y / d[p].w);
}

// The curve over its whole domain, densely sampled.
DxfPolyline AsDrawnCurve(const AsDrawnSpline& s)
{
    DxfPolyline out;
    // The knots before `degree` and after `points.size()` lie outside the domain. Sampling there
    // would add stretches that are not part of the curve.
    const double a = s.knots[s.degree], b = s.knots[s.points.size()];
    const int steps = 400 * s.points.size();
    for (int i = 0; i <= steps; ++i) {
        // The domain is half open, so the last sample stops 1e-12 short of its end instead of
        // landing on it.
        const double t = i == steps ? b - 1e-12 : a + (b - a) * i / steps;
        const QPointF q = AsDrawnDeBoor(s, t);
        out.append(Point2(float(q.x()), float(q.y())));
    }
    return out;
}

// A closed polyline in half-degree steps, its last point back at the first. At radius 5 the chords
// stray from the true circle by about 0.00005, far below the 0.02 allowed in the comparison.
DxfPolyline AsDrawnCircle(double cx, double cy, double r)
{
    DxfPolyline out;
    for (int i = 0; i <= 720; ++i)
        out.append(Point2(float(cx + r * std::cos(i * kAsDrawnPi / 360)), float(cy + r * std::sin(i * kAsDrawnPi / 360))));
    return out;
}

// A w x w square with its first corner at (x, y), turned by `degrees`
// about that corner.
DxfPolyline AsDrawnSquare(double x, double y, double w, double degrees)
{
    // Positive degrees turn counterclockwise. With the corner at (50, 10), w = 5 and 90 degrees,
    // the local corner (5, 0) lands on (50, 15).
    const double c = std::cos(degrees * kAsDrawnPi / 180), s = std::sin(degrees * kAsDrawnPi / 180);
    DxfPolyline out;
    // The first corner is repeated so that the fourth side is part of the outline.
    for (const QPointF& q : {QPointF(0, 0), QPointF(w, 0), QPointF(w, w), QPointF(0, w), QPointF(0, 0)})
        out.append(Point2(float(x + q.x() * c - q.y() * s), float(y + q.x() * s + q.y() * c)));
    return out;
}

// A MINSERT's copies: column and row offsets turned with the insert, not
// scaled.
QVector<DxfPolyline> AsDrawnArray(double x, double y, double w, double degrees, int columns, int rows,
                                 double columnSpacing, double rowSpacing)
{
    // For an insert at (50, 10) turned by 90 degrees, with columns 15 and rows 8 apart, the second
    // column starts at (50, 25) and the second row at (42, 10).
    const double c = std::cos(degrees * kAsDrawnPi / 180), s = std::sin(degrees * kAsDrawnPi / 180);
    QVector<DxfPolyline> out;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const double ox = column * columnSpacing, oy = row * rowSpacing;
            out.append(AsDrawnSquare(x + ox * c - oy * s, y + ox * s + oy * c, w, degrees));
        }
    }
    return out;
}

// Adds up the segments in double precision. This complements the distance check: a shape drawn
// twice in the same place adds no distance but does add length. A line with fewer than two points
// counts as zero.
double AsDrawnLength(const QVector<DxfPolyline>& lines)
{
    double sum = 0.0;
    for (const DxfPolyline& line : lines) {
        for (int i = 1; i < line.size(); ++i)
            sum += std::hypot(double(line[i].x) - line[i - 1].x, double(line[i].y) - line[i - 1].y);
    }
    return sum;
}

// Fails on infinities as well as on NaN, either of which an overflowing conversion to float can
// leave behind.
bool AsDrawnFinite(const QVector<DxfPolyline>& lines)
{
    for (const DxfPolyline& line : lines) {
        for (const Point2& p : line) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
        }
    }
    return true;
}

} // namespace

TEST(DxfAsDrawn, EachDrawingComesInAsDrawnAndTheReportNamesWhatWasLeftOut)
{
    // The preferences are fixed here so that the result does not hang on their defaults. The
    // output tolerance has the same value, 0.02, as the distance bound in the loop below.
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    env.prefs().OutputTolerance = 0.02f;

    const QByteArray periodic = ReadTestFile(QStringLiteral("dxf/asdrawn_periodic.dxf"));
    const QByteArray spaces = ReadTestFile(QStringLiteral("dxf/asdrawn_spaces.dxf"));
    ASSERT_FALSE(periodic.isEmpty());
    ASSERT_FALSE(spaces.isEmpty());
    QVector<DxfPolyline> periodicCurves;
    for (const AsDrawnSpline& s : AsDrawnSplines(periodic)) {
        // Bit 2 of group 70 marks a periodic spline. Without it the fixture would no longer
        // exercise the case it stands for.
        ASSERT_TRUE(s.flags & 2) << "the fixture's splines are periodic";
        periodicCurves.append(AsDrawnCurve(s));
    }
    // Also catches a reader that finds no splines, where the loop above would pass without
    // checking anything.
    ASSERT_EQ(periodicCurves.size(), 2);

    // A hand-made MINSERT: 3 columns 15 apart, 2 rows 8 apart, turned by 90
    // degrees, of a 5 mm square.
    const QByteArray block = DxfPairs({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "SQ"}, {10, "0"}, {20, "0"},
                                       {0, "LWPOLYLINE"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "5"}, {20, "0"},
                                       {10, "5"}, {20, "5"}, {10, "0"}, {20, "5"}, {0, "ENDBLK"}, {0, "ENDSEC"}});
    // In an INSERT, groups 70 and 71 count the columns and rows, 44 and 45 give their spacing, and
    // 50 is the rotation.
    const QByteArray minsert = block + DxfEntities(DxfPairs({{0, "INSERT"}, {2, "SQ"}, {10, "50"}, {20, "10"},
                                                             {50, "90"}, {70, "3"}, {71, "2"}, {44, "15"}, {45, "8"}}));

    // Hand-made paper space and hidden layers: flag 1 frozen, a negative
    // colour switched off.
    const QByteArray layers = DxfPairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"},
                                        {0, "LAYER"}, {2, "ICE"}, {70, "1"}, {62, "7"},
                                        {0, "LAYER"}, {2, "DARK"}, {70, "0"}, {62, "-3"},
                                        {0, "ENDTAB"}, {0, "ENDSEC"}});
    // Tally for the expected report: the CIRCLE and the INSERT are in paper space (group 67 is 1),
    // the first LINE and the LWPOLYLINE lie on hidden layers, and the HATCH is unsupported. The
    // last LINE starts and ends at (3, 3). Only the line at y = 20 comes in. The INSERT names a
    // block that is not defined, yet it is reported as paper space and nothing else.
    const QByteArray hidden = layers + DxfEntities(DxfPairs({
        {0, "CIRCLE"}, {8, "0"}, {67, "1"}, {10, "50"}, {20, "50"}, {40, "5"},
        {0, "LINE"}, {8, "ICE"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"},
        {0, "LWPOLYLINE"}, {8, "DARK"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "10"},
        {0, "INSERT"}, {8, "0"}, {67, "1"}, {2, "NONE"}, {10, "0"}, {20, "0"},
        {0, "HATCH"}, {8, "0"}, {10, "0"}, {20, "0"},
        {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "20"}, {11, "10"}, {21, "20"},
        {0, "LINE"}, {8, "0"}, {10, "3"}, {20, "3"}, {11, "3"}, {21, "3"}}));

    // Numbers finite as doubles but not as the document's floats: every
    // entity holding one is left out, the last line comes in.
    const QByteArray huge = DxfEntities(DxfPairs({
        {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1e39"}, {21, "0"},
        {0, "CIRCLE"}, {10, "1e39"}, {20, "0"}, {40, "1"},
        {0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "1e39"},
        {0, "ARC"}, {10, "0"}, {20, "-1e39"}, {40, "1"}, {50, "0"}, {51, "90"},
        {0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "1e39"}, {21, "0"}, {40, "0.5"},
        {0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {10, "1e39"}, {20, "0"},
        {0, "SPLINE"}, {71, "1"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
        {10, "0"}, {20, "0"}, {10, "0"}, {20, "1e39"},
        {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "7"}, {21, "0"}}));

    // `expected` is compared as geometry, `report` line by line and in order; an empty report
    // means nothing may be mentioned. In the last case, seven entities hold a 1e39, beyond the
    // largest float of about 3.4e38, and they share one report line whatever their type.
    struct Case {
        const char* name;
        QByteArray file;
        QVector<DxfPolyline> expected;
        QStringList report;
    } cases[] = {
        {"periodic splines, plain and rational, from another library", periodic, periodicCurves, {}},
        {"paper space, frozen and switched-off layers, an array, from another library", spaces,
         QVector<DxfPolyline>{AsDrawnCircle(10, 10, 5)} + AsDrawnArray(100, 0, 4, 30, 3, 2, 20, 10),
         {"1 entity in paper space was left out", "2 entities on frozen or switched-off layers were left out"}},
        {"a MINSERT array, turned", minsert, AsDrawnArray(50, 10, 5, 90, 3, 2, 15, 8), {}},
        {"paper space, hidden layers and what is not supported, by hand", hidden,
         {DxfPolyline{Point2(0, 20), Point2(10, 20)}},
         {"2 entities in paper space were left out", "2 entities on frozen or switched-off layers were left out",
          "1 HATCH entity was left out: it is not supported", "1 line of zero length was left out"}},
        {"numbers too large for single precision", huge, {DxfPolyline{Point2(0, 0), Point2(7, 0)}},
         {"7 entities with unreadable or too large numbers were left out"}},
    };
    for (const Case& c : cases) {
        // A new translator for each file, so a report holds only that file's entries.
        DXFTranslator translator;
        std::unique_ptr<Shape> result = ImportDxf(c.file, &translator);
        ASSERT_TRUE(result) << c.name;
        const QVector<DxfPolyline> ours = DxfOutlines(result.get());
        EXPECT_TRUE(AsDrawnFinite(ours)) << c.name;
        EXPECT_LT(DxfHausdorff(ours, c.expected), 0.02) << c.name;
        // Catches missing or doubled copies. The turned MINSERT is six squares of perimeter 20,
        // 120 in all, so the allowance is 0.24 while one square too many or too few changes the
        // length by 20.
        EXPECT_NEAR(AsDrawnLength(ours), AsDrawnLength(c.expected), 0.002 * AsDrawnLength(c.expected)) << c.name;
        EXPECT_EQ(translator.ImportReport(), c.report) << c.name;
    }
}

TEST(DxfAsDrawn, AFitPointSplineRunsThroughItsPoints)
{
    ImportState env;
    env.prefs().DXFAutoClose = 0.0f;
    // A zigzag, so a curve through these points has to bend at the two inner ones.
    const QVector<Point2> fit = {{0, 0}, {10, 10}, {20, 0}, {30, 10}};
    const QByteArray made = ReadTestFile(QStringLiteral("dxf/asdrawn_fitpoints.dxf"));
    ASSERT_FALSE(made.isEmpty());
    // The same spline by hand: group 74 announces four fit points, and the loop writes them as
    // groups 11, 21 and 31. There are no control points or knots, so the curve has to be worked
    // out from the fit points alone.
    QByteArray byHand = DxfPairs({{0, "SPLINE"}, {70, "8"}, {71, "3"}, {74, "4"}});
    for (const Point2& p : fit)
        byHand += DxfPairs({{11, QByteArray::number(p.x)}, {21, QByteArray::number(p.y)}, {31, "0"}});
    for (const QByteArray& file : {made, DxfEntities(byHand)}) {
        DXFTranslator translator;
        std::unique_ptr<Shape> result = ImportDxf(file, &translator);
        ASSERT_TRUE(result);
        // The whole spline is one shape, not a piece for each span.
        ASSERT_EQ(Leaves(result.get()).size(), 1);
        // The finer value of 0.0005 leaves room for the 0.001 bound on the fit points.
        const QVector<DxfPolyline> ours = DxfOutlines(result.get(), 0.0005f);
        // Each fit point is measured to the curve and not the other way round, since most of the
        // curve lies far from any single point.
        for (const Point2& p : fit)
            EXPECT_LT(DxfDirectedDistance({DxfPolyline{p}}, ours, false), 0.001) << p.x << "," << p.y;
        // A smooth curve: never far from the other library's drawing of it
        // (whose end tangents are its own guess), and no straight chords.
        const QVector<DxfPolyline> theirs = ReadDxfOutlines(QStringLiteral("dxf/asdrawn_fitpoints.outlines"));
        ASSERT_FALSE(theirs.isEmpty());
        EXPECT_LT(DxfHausdorff(ours, theirs), 0.3);
        // The three straight chords add up to about 42.43, so the curve must be longer than about
        // 43.27.
        EXPECT_GT(AsDrawnLength(ours), 1.02 * 3 * std::hypot(10.0, 10.0));
        EXPECT_TRUE(translator.ImportReport().isEmpty()) << translator.ImportReport().join('\n').toStdString();
    }

    // Fewer than two fit points and no control points: no curve, and said.
    DXFTranslator translator;
    // The single fit point (1, 1) is not enough for a curve, and with nothing else in the file the
    // import returns no shape.
    EXPECT_FALSE(ImportDxf(DxfEntities(DxfPairs({{0, "SPLINE"}, {71, "3"}, {11, "1"}, {21, "1"}})), &translator));
    EXPECT_EQ(translator.ImportReport(),
              QStringList{"1 spline was left out: it has neither control points nor two fit points"});
}

TEST(DxfAsDrawn, MTextTogglesGoAndTheirTextStays)
{
    ImportState env;
    // Toggles such as \L and \l vanish without taking neighbouring text along, and an opening one
    // needs no closing partner. The third case holds an escaped backslash: `\\L` in the file is a
    // literal backslash followed by L, so the pair has to be read before any toggle is looked for.
    // In the last case \H takes its argument up to the semicolon.
    struct Case {
        QByteArray mtext;
        QString expected;
    } cases[] = {
        {"Cut \\Lhere\\l and there", "Cut here and there"},
        {"\\Oover\\o, \\Kstruck\\k and \\Lunder", "over, struck and under"},
        {"a \\\\Lb", "a \\Lb"},
        {"\\H2.5;big \\Lline\\l", "big line"},
    };
    for (const Case& c : cases) {
        const QByteArray file = DxfEntities(DxfPairs({{0, "MTEXT"}, {10, "10"}, {20, "20"}, {40, "5"}, {71, "1"},
                                                      {72, "1"}, {1, c.mtext}, {41, "80"}}));
        std::unique_ptr<Shape> result = ImportDxf(file);
        ASSERT_TRUE(result) << c.mtext.constData();
        const QVector<Shape*> leaves = Leaves(result.get());
        ASSERT_EQ(leaves.size(), 1);
        // Asserted, not just expected, because the cast below is valid only for a text shape.
        ASSERT_EQ(leaves[0]->GetType(), ShapeType::Text);
        EXPECT_EQ(static_cast<TextShape*>(leaves[0])->text, c.expected) << c.mtext.constData();
    }
}

TEST(DxfAsDrawn, TheReportReachesTheUserWithTheFileName)
{
    ImportState env;
    DXFTranslator translator;
    // The path is used only as the first line of the message; the file itself is never opened, as
    // the bytes are passed to `Import` directly.
    translator.SetSourcePath(QStringLiteral("/tmp/layout.dxf"));
    const QByteArray file = DxfEntities(DxfPairs({{0, "CIRCLE"}, {67, "1"}, {10, "5"}, {20, "5"}, {40, "2"}}));
    // Nothing is left to import, and the user is told why.
    EXPECT_FALSE(translator.Import(file.constData(), file.size()));
    // One box for the whole import, with the report's lines below the path.
    ASSERT_EQ(env.boxes.size(), 1);
    EXPECT_EQ(env.boxes[0].title, QStringLiteral("DXF import"));
    EXPECT_EQ(env.boxes[0].text, QStringLiteral("/tmp/layout.dxf\n1 entity in paper space was left out"));
}

TEST(DxfAsDrawn, ArraysCountAgainstTheShapeCapBeforeTheyAreMade)
{
    ImportState env;
    // A one-line block; a second block holding three 30 x 30 arrays of it
    // (2,700 waiting copies from a few hundred bytes); one insert of that.
    QByteArray arrays;
    // Each array makes 900 copies of the line and i shifts it up by one, so the three make 2,700.
    // One array alone stays under the lower cap of 1000; only their sum exceeds it.
    for (int i = 0; i < 3; ++i)
        arrays += DxfPairs({{0, "INSERT"}, {2, "ONE"}, {10, "0"}, {20, QByteArray::number(i)}, {70, "30"}, {71, "30"},
                            {44, "1"}, {45, "1"}});
    const QByteArray file = DxfPairs({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "ONE"}, {0, "LINE"}, {10, "0"},
                                      {20, "0"}, {11, "1"}, {21, "0"}, {0, "ENDBLK"}, {0, "BLOCK"}, {2, "MANY"}})
        + arrays + DxfPairs({{0, "ENDBLK"}, {0, "ENDSEC"}})
        + DxfEntities(DxfPairs({{0, "INSERT"}, {2, "MANY"}, {10, "0"}, {20, "0"}}));
    // The same bytes run against a cap below 2,700 and one above it, so the cap alone decides the
    // outcome.
    for (const qint64 cap : {qint64(1000), qint64(10000)}) {
        DXFTranslator translator;
        translator.maxShapes = cap;
        translator.quiet = false;
        translator.SetSourcePath(QStringLiteral("/tmp/arrays.dxf"));
        // `env` is shared by both rounds; without this, the first round's box would still be there
        // in the second.
        env.boxes.clear();
        std::unique_ptr<Shape> result(translator.Import(file.constData(), file.size()));
        if (cap == 1000) {
            EXPECT_FALSE(result);
            // The refusal is told once, not once for each array, and no partial drawing is
            // returned.
            ASSERT_EQ(env.boxes.size(), 1);
            EXPECT_TRUE(env.boxes[0].text.contains("more than 1000 shapes")) << env.boxes[0].text.toStdString();
        } else {
            ASSERT_TRUE(result);
            // Under the higher cap, every copy arrives through both levels of blocks: 3 x 30 x 30.
            EXPECT_EQ(Leaves(result.get()).size(), 2700);
            EXPECT_TRUE(env.boxes.isEmpty());
        }
    }
}
