/*
 * Runs closed outlines, hand-made crossings and a pass-through bitmap through RasterScanner and
 * checks the emitted path for geometry, power values, line order and line-start flags. Outlines
 * are built as point rings, turned into shapes by the fixture and scanned, and the resulting path
 * is unpacked into a flat list of Item records that the tests compare with expected numbers. Two
 * tests use independent references instead: exact line and edge intersections, and a fill painted
 * by Qt. Scanner settings stay in force from one scan to the next within a test, so a case that
 * changes one must set or reset it.
 */
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProgressDialog>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "document/bitmapshape.h"
#include "document/cuttypes.h"
#include "geometry/spatialquery.h"
#include "plantestsupport.h"
#include "planning/rasterscanner.h"

using plantest::Polyline;
using plantest::Square;

namespace {

constexpr double Pi = 3.14159265358979323846;

// One prim of a scan path: a burn segment, or a single-vertex point
// (overscan or corner) when a == b as vertex indices.
struct Item {
    bool point = false;
    Point2 a;
    Point2 b;
    float value = 0.0f;
    bool lineStart = false; // flag byte of the first vertex
};

// Unpacks the path prim by prim in emission order, which the callers depend on. It also checks the
// vertex layout on the way: line prims only, the same power in c0x and c1x, and zero in c0y. These
// are EXPECT checks, so a bad prim is reported and the rest is still unpacked.
std::vector<Item> Items(const PathShape& path)
{
    std::vector<Item> out;
    for (const PathPrim& p : path.prims) {
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        EXPECT_EQ(p.type, PathPrim::LineType);
        EXPECT_EQ(a.c0x, a.c1x);
        EXPECT_EQ(a.c0y, 0.0f);
        // A point is recognised by equal vertex indices, not equal positions, so a segment between
        // two vertices at one place would still count as a burn. Power and the line-start flag are
        // read from the first vertex alone.
        out.push_back(Item{p.p0 == p.p1, a.Pos(), b.Pos(), a.c0x, a.sm == 1});
    }
    return out;
}

// Drops the single-vertex prims and keeps the order of the rest, since CountRegions compares each
// burn with the one before it.
std::vector<Item> Burns(const std::vector<Item>& items)
{
    std::vector<Item> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), [](const Item& i) { return !i.point; });
    return out;
}

// A closed polygon of line prims; several rings in one path make holes.
std::unique_ptr<PathShape> Rings(const std::vector<std::vector<Point2>>& rings, CutSetting* layer)
{
    auto path = std::make_unique<PathShape>();
    for (const auto& ring : rings) {
        // Prim indices count over the whole path, so each ring needs the offset of its own first
        // vertex. After a ring of 4 corners the next one starts at 4, and its closing prim runs
        // from 7 back to 4 if it also has 4 corners.
        const int first = path->verts.Size();
        for (size_t i = 0; i < ring.size(); ++i) {
            path->AddVertex(PathVertex::Line(ring[i]));
            if (i > 0)
                path->AddPrim(0, first + int(i) - 1, first + int(i));
        }
        // Joins the last corner to the first, so callers list each corner once and must not repeat
        // the start. A ring must not be empty, because this prim names its last vertex.
        path->AddPrim(0, first + int(ring.size()) - 1, first);
    }
    path->layer = layer;
    return path;
}

// Approximates the circle by n corners lying on it, starting at angle 0 and leaving out the
// repeated end point, as Rings and LineCrossings both close the ring themselves.
std::vector<Point2> Circle(Point2 c, float r, int n = 64)
{
    std::vector<Point2> out;
    for (int i = 0; i < n; ++i)
        out.push_back(c + Point2(float(r * std::cos(2 * Pi * i / n)), float(r * std::sin(2 * Pi * i / n))));
    return out;
}

// Takes a corner and a size, not two corners: Rect(3, 3, 4, 4) covers 3 to 7 on both axes.
std::vector<Point2> Rect(float x, float y, float w, float h)
{
    return {Point2(x, y), Point2(x + w, y), Point2(x + w, y + h), Point2(x, y + h)};
}

// Holds what the scanner needs by raw pointer. Members are destroyed in reverse order, so the
// scanner goes first, then the shapes, and last the layer that the shapes point to. Googletest
// builds a new fixture for each test, so settings and shapes do not carry over between tests.
class RasterScannerTest : public ::testing::Test {
protected:
    RasterScannerTest() : layer(plantest::Layer({CutType::Fill})) {}

    // Overrides whatever layer the path came with, which is why AddRings can pass none. The
    // returned pointer stays valid when more shapes are added, as only the owning pointers move,
    // but not after owned.clear().
    PathShape* Add(std::unique_ptr<PathShape> p)
    {
        p->layer = layer.get();
        owned.push_back(std::move(p));
        return owned.back().get();
    }
    PathShape* AddRings(const std::vector<std::vector<Point2>>& rings) { return Add(Rings(rings, nullptr)); }

    // Scans every added shape and takes the result.
    std::unique_ptr<PathShape> Scan(float angle, float interval, float overscan = 0.0f, bool bidirectional = false,
                                    bool grouped = false, float gap = 0.0f)
    {
        QVector<Shape*> list;
        for (auto& p : owned)
            list.append(p.get());
        // An ASSERT cannot be used in a function that returns a value, so a failed scan is only
        // recorded here and may give back null. Callers that dereference the result check it with
        // ASSERT_TRUE first.
        EXPECT_TRUE(scanner.Scan(list, angle, interval, overscan, bidirectional, grouped, gap)) << qPrintable(scanner.lastError);
        std::unique_ptr<PathShape> out(scanner.outputPath);
        // The caller now owns the path. Clearing the member keeps the scanner from holding a
        // pointer to something the caller will delete.
        scanner.outputPath = nullptr;
        return out;
    }

    std::unique_ptr<CutSetting> layer;
    std::vector<std::unique_ptr<PathShape>> owned;
    RasterScanner scanner;
};

// Exact crossings of the infinite line through `p` along `dir` with every
// edge of the rings, as distances along the line, sorted: pairs are the
// inside stretches under the even-odd rule.
std::vector<double> LineCrossings(const std::vector<std::vector<Point2>>& rings, Point2 p, Point2 dir)
{
    std::vector<double> out;
    const double dx = dir.x, dy = dir.y;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            const Point2 a = ring[i];
            const Point2 b = ring[(i + 1) % ring.size()];
            const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
            // Cross product of the line and edge directions. It is close to zero for an edge
            // parallel to the line, which has no single crossing and would make the divisions
            // below blow up.
            const double den = dx * ey - dy * ex;
            if (std::abs(den) < 1e-12)
                continue;
            const double wx = double(a.x) - p.x, wy = double(a.y) - p.y;
            // Solves p + s * dir = a + u * edge by crossing both sides with one direction to
            // remove the other unknown. For p (0, 5), dir (1, 0) and an edge from (10, 0) to (10,
            // 10), den is 10, s is 10 and u is 0.5: the line meets the edge 10 mm on, halfway up.
            const double s = (wx * ey - wy * ex) / den; // along the scan line
            const double u = (wx * dy - wy * dx) / den; // along the edge
            // The range is half open, so where one edge ends and the next begins the shared corner
            // is counted for the later edge only. Counting it twice would shift the pairing of
            // everything after it.
            if (u >= 0.0 && u < 1.0)
                out.push_back(s);
        }
    std::sort(out.begin(), out.end());
    // Stretches narrower than the scanner's minimum are not burned.
    std::vector<double> kept;
    // Sorted crossings are taken two by two as entry and exit. Both ends of a narrow stretch go
    // together, so the remaining entries still pair up.
    for (size_t k = 0; k + 1 < out.size(); k += 2)
        if (out[k + 1] - out[k] >= RasterScanner::MinSegmentWidth) {
            kept.push_back(out[k]);
            kept.push_back(out[k + 1]);
        }
    return kept;
}

} // namespace

TEST_F(RasterScannerTest, SquareAtZeroAndNinety)
{
    Add(Square(3, 7, 10));
    for (float angle : {0.0f, 90.0f}) {
        SCOPED_TRACE(angle);
        auto path = Scan(angle, 0.1f);
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->HasOutputFlag(PathShape::IsRasterOutput));
        EXPECT_EQ(path->scanAngle, angle);
        EXPECT_EQ(path->layer, layer.get());
        EXPECT_EQ(path->powerScale, 1.0f);
        const std::vector<Item> items = Items(*path);
        ASSERT_EQ(items.size(), 100u) << "one prim per line";
        // At 0 degrees the scan lines run along x and stack up in y; at 90 it is the other way
        // round. The along and fixed values below swap axes accordingly, so one set of checks
        // serves both angles.
        const bool across = angle == 0.0f; // lines along x
        std::vector<float> positions;
        for (const Item& i : items) {
            EXPECT_FALSE(i.point);
            EXPECT_TRUE(i.lineStart);
            EXPECT_EQ(i.value, 1.0f);
            const float along0 = across ? i.a.x : i.a.y, along1 = across ? i.b.x : i.b.y;
            const float fixed0 = across ? i.a.y : i.a.x, fixed1 = across ? i.b.y : i.b.x;
            EXPECT_EQ(fixed0, fixed1) << "exactly straight";
            EXPECT_NEAR(std::min(along0, along1), across ? 3.0f : 7.0f, 1e-4);
            EXPECT_NEAR(std::max(along0, along1), across ? 13.0f : 17.0f, 1e-4);
            positions.push_back(fixed0);
        }
        std::sort(positions.begin(), positions.end());
        // The first line lies half an interval inside the edge, at 7.05 or 3.05. With 0.1 mm steps
        // over 10 mm that gives the 100 lines expected above.
        EXPECT_NEAR(positions.front(), (across ? 7.0f : 3.0f) + 0.05f, 1e-4);
        for (size_t k = 1; k < positions.size(); ++k)
            EXPECT_NEAR(positions[k] - positions[k - 1], 0.1f, 1e-4);
    }
}

TEST_F(RasterScannerTest, BurnSegmentsMatchExactLineIntersections)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::vector<Point2>>> shapes; // shapes of rings
    };
    // The rings of separate shapes are pooled for the reference, so these cases require the
    // even-odd rule to hold across shapes too. A line through the middle of the nested squares
    // should burn 0 to 2 and 8 to 10, the same as if the inner square were a hole.
    const std::vector<Case> cases = {
        {"triangle", {{{Point2(0, 0), Point2(12, 1), Point2(4, 9)}}}},
        {"concave comb", {{{Point2(0, 0), Point2(10, 0), Point2(10, 8), Point2(7, 8), Point2(7, 3), Point2(5, 3),
                            Point2(5, 8), Point2(2, 8), Point2(2, 3), Point2(0, 8)}}}},
        {"ring with hole", {{Rect(0, 0, 10, 10), Rect(3, 3, 4, 4)}}},
        {"nested separate paths", {{Rect(0, 0, 10, 10)}, {Rect(2, 2, 6, 6)}}},
        {"overlapping paths", {{Rect(0, 0, 6, 6)}, {Rect(3, 3, 6, 6)}}},
        {"self-crossing star", {{{Point2(5, 0), Point2(8, 10), Point2(0, 3.5f), Point2(10, 3.5f), Point2(2, 10)}}}},
    };
    for (const Case& c : cases) {
        for (float angle : {0.0f, 30.0f, 90.0f, 137.0f, -180.0f}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(angle));
            owned.clear();
            std::vector<std::vector<Point2>> allRings;
            for (const auto& rings : c.shapes) {
                AddRings(rings);
                allRings.insert(allRings.end(), rings.begin(), rings.end());
            }
            auto path = Scan(angle, 0.25f);
            ASSERT_TRUE(path);
            const Point2 dir(float(std::cos(angle * Pi / 180)), float(std::sin(angle * Pi / 180)));
            // Split into lines at the line-start flags.
            std::vector<std::vector<Item>> lines;
            for (const Item& i : Items(*path)) {
                if (i.lineStart)
                    lines.emplace_back();
                ASSERT_FALSE(lines.empty()) << "first prim must start a line";
                lines.back().push_back(i);
            }
            ASSERT_GT(lines.size(), 10u);
            for (const auto& line : lines) {
                // Distances are measured from the start of the line's first burn, so the first
                // exact crossing should come out at about 0 and the others follow in scan
                // direction.
                const Point2 origin = line.front().a;
                const std::vector<double> exact = LineCrossings(allRings, origin, dir);
                // Each burn uses two crossings. Halfway up the ring with a hole there are four, at
                // 0, 3, 7 and 10 mm from the start, for two burns.
                ASSERT_EQ(exact.size(), line.size() * 2) << "at " << origin.x << "," << origin.y;
                for (size_t k = 0; k < line.size(); ++k) {
                    const Point2 a = line[k].a - origin, b = line[k].b - origin;
                    // As dir has unit length, the cross product is the distance from the scan line
                    // in mm and the dot product is the distance along it.
                    EXPECT_NEAR(a.Cross(dir), 0.0f, 1e-3) << "on the scan line";
                    EXPECT_NEAR(b.Cross(dir), 0.0f, 1e-3);
                    EXPECT_NEAR(a.Dot(dir), exact[2 * k], 2e-3);
                    EXPECT_NEAR(b.Dot(dir), exact[2 * k + 1], 2e-3);
                }
            }
        }
    }
}

TEST_F(RasterScannerTest, CoverageMatchesOddEvenPainterFill)
{
    // A disc with a square hole and an overlapping second path.
    const std::vector<std::vector<Point2>> first = {Circle(Point2(10, 10), 8), Rect(7, 7, 5, 5)};
    const std::vector<std::vector<Point2>> second = {Rect(14, 2, 8, 6)};
    AddRings(first);
    AddRings(second);
    constexpr int PxPerMm = 20;
    QImage image(25 * PxPerMm, 20 * PxPerMm, QImage::Format_Grayscale8);
    image.fill(0);
    {
        QPainterPath shape;
        // Odd-even filling leaves both the square hole and the overlap of the two paths empty,
        // matching the rule the scan is expected to follow.
        shape.setFillRule(Qt::OddEvenFill);
        for (const auto* rings : {&first, &second})
            for (const auto& ring : *rings) {
                QPolygonF poly;
                for (const Point2& p : ring)
                    poly << QPointF(p.x * PxPerMm, p.y * PxPerMm);
                shape.addPolygon(poly);
                shape.closeSubpath();
            }
        // The painter is destroyed at the end of this block, which finishes the drawing before the
        // pixels are read below.
        QPainter painter(&image);
        painter.fillPath(shape, Qt::white);
    }
    // Filled within two pixels (0.1 mm): the fill and the scan quantise
    // edges differently, while a missed hole is 100 pixels wide.
    auto inside = [&](Point2 p) {
        // Looks at a block of 5 x 5 pixels without a bounds check. This works because the shapes
        // span 2 to 22 mm by 2 to 18 mm, well inside the 25 x 20 mm picture.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (image.pixelColor(int(p.x * PxPerMm) + dx, int(p.y * PxPerMm) + dy).value() > 128)
                    return true;
        return false;
    };
    double filledArea = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            filledArea += image.pixelColor(x, y).value() / 255.0;
    // Converts a pixel count to square millimetres: 20 x 20 pixels make one.
    filledArea /= PxPerMm * PxPerMm;

    for (float angle : {0.0f, 60.0f}) {
        SCOPED_TRACE(angle);
        const float interval = 0.1f;
        auto path = Scan(angle, interval);
        ASSERT_TRUE(path);
        double burned = 0;
        for (const Item& i : Items(*path)) {
            const Point2 d = i.b - i.a;
            const float length = d.Length();
            burned += length;
            // Points along the segment, away from its ends, lie inside the fill.
            for (float t = 0.2f; t < length - 0.2f; t += 0.3f)
                EXPECT_TRUE(inside(i.a + d * (t / length))) << i.a.x << "," << i.a.y << " +" << t;
        }
        // Each burn stands for a strip one interval wide, so total length times interval
        // approximates the filled area, here to within one percent.
        EXPECT_NEAR(burned * interval, filledArea, filledArea * 0.01);
    }
}

TEST_F(RasterScannerTest, NarrowSegmentsAreDroppedOrShortened)
{
    // The half dot width comes off both ends of a burn: 1.0 - 2 x 0.04 leaves 0.92, while 0.06 -
    // 0.08 leaves nothing. The 0.02 mm bar shows that a narrow stretch above the minimum is kept
    // at its full width.
    struct Case {
        float width;
        float dotWidthHalf;
        float expectedLength; // 0: nothing burned
    } cases[] = {
        {0.005f, 0.0f, 0.0f},    // a sliver below 0.01 mm
        {0.02f, 0.0f, 0.02f},
        {0.06f, 0.04f, 0.0f},    // shortened away by the dot width
        {1.0f, 0.04f, 0.92f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        owned.clear();
        AddRings({Rect(5, 0, c.width, 1)});
        scanner.dotWidthHalf = c.dotWidthHalf;
        auto path = Scan(0, 0.1f);
        ASSERT_TRUE(path);
        // A scan that burns nothing still delivers a path, just one without prims.
        const std::vector<Item> items = Items(*path);
        if (c.expectedLength == 0.0f) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 10u);
        for (const Item& i : items) {
            EXPECT_NEAR(i.b.x - i.a.x, c.expectedLength, 1e-4);
            EXPECT_NEAR(i.a.x, 5.0f + c.dotWidthHalf, 1e-4);
        }
    }
}

TEST_F(RasterScannerTest, BidirectionalShiftAlternatesOverEmittedLines)
{
    // Two bars with empty lines between them: only burned lines alternate.
    AddRings({Rect(0, 0, 10, 1)});
    AddRings({Rect(0, 3, 10, 1)});
    scanner.lineShift = 0.1f;
    scanner.startAdjust = 0.02f;
    auto path = Scan(0, 0.5f, 0.0f, true);
    ASSERT_TRUE(path);
    const std::vector<Item> items = Items(*path);
    ASSERT_EQ(items.size(), 4u);
    for (size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(k);
        const bool second = k % 2 == 1;
        // The start adjustment applies the same way to both directions while the line shift
        // changes sign, giving 0.12 on forward lines and -0.08 on reversed ones. A reversed line
        // therefore runs from 9.92 to -0.08.
        const float shift = 0.02f + (second ? -0.1f : 0.1f);
        const Item& i = items[k];
        EXPECT_TRUE(i.lineStart);
        EXPECT_NEAR(i.a.x, second ? 10 + shift : shift, 1e-4) << "reversed lines run right to left";
        EXPECT_NEAR(i.b.x, second ? shift : 10 + shift, 1e-4);
    }
    EXPECT_LT(items[1].a.y, items[2].a.y);
}

TEST_F(RasterScannerTest, OverscanAddsLeadPointsAndSquareCorners)
{
    AddRings({Rect(0, 0, 10, 1)});
    for (bool square : {false, true}) {
        SCOPED_TRACE(square);
        scanner.squareLineChanges = square;
        auto path = Scan(0, 0.5f, 2.5f, true);
        ASSERT_TRUE(path);
        // Two lines of three prims give 6. Square line changes add one corner before the second
        // line, making 7; the first line has no previous line to connect to.
        const std::vector<Item> items = Items(*path);
        // Per line: [corner], lead-in, segment, lead-out.
        ASSERT_EQ(items.size(), square ? 7u : 6u);
        size_t k = 0;
        for (int line = 0; line < 2; ++line) {
            const bool reversed = line == 1;
            // The corner comes before the lead-in that carries the line-start flag, so it still
            // belongs to the move from the previous line: it travels along the old y to the new x,
            // and then across.
            if (square && line > 0) {
                ASSERT_TRUE(items[k].point);
                EXPECT_FALSE(items[k].lineStart);
                EXPECT_EQ(items[k].a.x, items[k + 1].a.x) << "corner at the lead-in x";
                EXPECT_EQ(items[k].a.y, items[k - 1].a.y) << "and the previous line's y";
                ++k;
            }
            const Item& in = items[k++];
            const Item& burn = items[k++];
            const Item& out = items[k++];
            ASSERT_TRUE(in.point && !burn.point && out.point);
            EXPECT_TRUE(in.lineStart);
            EXPECT_FALSE(burn.lineStart);
            EXPECT_EQ(in.value, 1.0f);
            EXPECT_NEAR(in.a.x, reversed ? 12.5f : -2.5f, 1e-4);
            EXPECT_NEAR(out.a.x, reversed ? -2.5f : 12.5f, 1e-4);
            EXPECT_EQ(in.a.y, burn.a.y);
        }
    }
}

TEST_F(RasterScannerTest, RampClimbsFromTheEdgeToFullPower)
{
    layer->GetSubLayer().rampLength = 1.0f;
    layer->GetSubLayer().rampOuter = true;
    AddRings({Rect(0, 0, 10, 4)});
    auto path = Scan(0, 0.1f);
    ASSERT_TRUE(path);
    // The middle line lies 2 mm from the long edges: only the ends ramp.
    std::vector<Item> middle;
    // Lines lie at 0.05, 0.15 and so on, so exactly one of them is at 2.05.
    for (const Item& i : Items(*path))
        if (std::abs(i.a.y - 2.05f) < 1e-3)
            middle.push_back(i);
    ASSERT_GT(middle.size(), 10u);
    EXPECT_FALSE(middle.front().lineStart) << "ramp runs carry no line start without overscan";
    EXPECT_NEAR(middle.front().a.x, 0.0f, 1e-4);
    EXPECT_NEAR(middle.front().value, 0.05f, 1e-3);
    EXPECT_NEAR(middle.back().b.x, 10.0f, 1e-4);
    EXPECT_NEAR(middle.back().value, 0.05f, 1e-3);
    for (size_t k = 1; k < middle.size(); ++k)
        EXPECT_NEAR(middle[k].a.x, middle[k - 1].b.x, 1e-4) << "runs follow each other";
    for (const Item& i : middle) {
        // Distance from the outer end of the run to the nearer short edge. A run that begins less
        // than the 1 mm ramp length inside must stay below full power, and one further in must
        // reach it exactly.
        const float inward = std::min(i.a.x, 10.0f - i.b.x);
        if (inward >= 1.0f - 1e-3f) {
            EXPECT_EQ(i.value, 1.0f) << "at " << i.a.x;
        } else {
            EXPECT_LT(i.value, 1.0f) << "at " << i.a.x;
        }
    }

    // A bidirectional line shift moves the burn, but the ramp is measured
    // from the unshifted position: the edge factor stays the same.
    scanner.lineShift = 0.3f;
    path = Scan(0, 0.1f, 0.0f, true);
    int checked = 0;
    const std::vector<Item> shifted = Items(*path);
    // Both neighbours are read, so the first and last items are left out; the middle line is
    // nowhere near either end of the list.
    for (size_t k = 1; k + 1 < shifted.size(); ++k) {
        if (std::abs(shifted[k].a.y - 2.05f) > 1e-3f)
            continue;
        // A run is the first or last of its line when the item before or after it lies at another
        // y. Just two runs on the middle line qualify, which the count below confirms.
        const bool atEnd = std::abs(shifted[k].a.y - shifted[k - 1].a.y) > 1e-3f
                           || std::abs(shifted[k].a.y - shifted[k + 1].a.y) > 1e-3f;
        if (atEnd) {
            EXPECT_NEAR(shifted[k].value, 0.05f, 1e-3);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2);
    // The scans that follow use the same scanner and must not be shifted.
    scanner.lineShift = 0.0f;

    // Without the outer edges a lone outline gets no ramp at all; a hole
    // inside it does.
    layer->GetSubLayer().rampOuter = false;
    path = Scan(0, 0.1f);
    for (const Item& i : Items(*path))
        EXPECT_EQ(i.value, 1.0f);
    owned.clear();
    AddRings({Rect(0, 0, 20, 4), Rect(9, 1, 2, 2)});
    path = Scan(0, 0.1f);
    float lowest = 1.0f;
    for (const Item& i : Items(*path)) {
        lowest = std::min(lowest, i.value);
        // The hole spans 9 to 11, so its ramp can reach from 8 to 12; the extra 0.1 mm allows for
        // runs that straddle those limits.
        if (i.b.x < 7.9f || i.a.x > 12.1f) {
            EXPECT_EQ(i.value, 1.0f) << "more than a ramp length from the hole at " << i.a.x;
        }
    }
    // Without this, a scan with no ramp at all would pass the loop above.
    EXPECT_LT(lowest, 0.1f);
}

TEST_F(RasterScannerTest, DotsAreSingleVertexPrims)
{
    // The dot emitter on crossings as the grey bitmap pass leaves them.
    scanner.lineCount = 3;
    // The crossings, line positions and matrix are set by hand because the emitter is called
    // directly, without a Scan to prepare them.
    scanner.crossings = {{{1, 1, 0.5f}, {2, 1, 0.25f}}, {}, {{4, 1, 1.0f}, {5, 1, 0.0f}}};
    scanner.linePositions = {0.5f, 1.5f, 2.5f};
    scanner.inverseMatrix = Matrix2x3::FromTranslation(Point2(100, 0));
    scanner.horizontal = true;
    scanner.AddCrossing(9, 1, 1, 3); // outside the scan area: dropped
    PathShape path;
    // The first row comes out left to right, the empty row adds nothing and the last row comes out
    // right to left, so 5 precedes 4. The matrix moves every x by 100, and the first dot emitted
    // on each burned row carries the line start.
    scanner.EmitDots(&path, 0.0f, true);
    const std::vector<Item> items = Items(path);
    ASSERT_EQ(items.size(), 4u);
    const struct {
        float x, y, value;
        bool start;
    } expected[] = {{101, 0.5f, 0.5f, true}, {102, 0.5f, 0.25f, false}, {105, 2.5f, 0.0f, true}, {104, 2.5f, 1.0f, false}};
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_TRUE(items[k].point);
        EXPECT_EQ(items[k].a, Point2(expected[k].x, expected[k].y)) << k;
        EXPECT_EQ(items[k].value, expected[k].value) << k;
        EXPECT_EQ(items[k].lineStart, expected[k].start) << k;
    }
}

TEST_F(RasterScannerTest, BadIntervalOrEmptyListScansNothing)
{
    AddRings({Rect(0, 0, 10, 10)});
    QVector<Shape*> list{owned[0].get()};
    // The last value is positive and finite but still unusable: 10 mm at 1e-9 mm would take ten
    // thousand million lines, more than a 32-bit int can count.
    for (float interval : {0.0f, -0.1f, std::nanf(""), std::numeric_limits<float>::infinity(), 1e-9f}) {
        SCOPED_TRACE(interval);
        EXPECT_FALSE(scanner.Scan(list, 0, interval, 0, false, false, 0));
        EXPECT_FALSE(scanner.lastError.isEmpty());
        EXPECT_EQ(scanner.outputPath, nullptr);
    }
    // An empty list counts as success with no path, unlike a bad interval. The error text must
    // also be gone, although the failed scans just before left one behind.
    EXPECT_TRUE(scanner.Scan({}, 0, 0.1f, 0, false, false, 0));
    EXPECT_TRUE(scanner.lastError.isEmpty());
    EXPECT_EQ(scanner.outputPath, nullptr);
}

// Line index order of the burn segments: a new region starts where the
// scan line goes back up.
static int CountRegions(const std::vector<Item>& burns)
{
    int regions = burns.empty() ? 0 : 1;
    // Counts each drop in y: burns at 1, 2, 3, 1, 2 make two regions. A later region that starts
    // above the end of the previous one would go unnoticed, so the shapes tested must share some
    // heights.
    for (size_t k = 1; k < burns.size(); ++k)
        regions += burns[k].a.y < burns[k - 1].a.y ? 1 : 0;
    return regions;
}

TEST_F(RasterScannerTest, RegionsFinishOneAreaBeforeTheNext)
{
    AddRings({Circle(Point2(5, 5), 4)});
    AddRings({Circle(Point2(15, 5), 4)});
    auto path = Scan(0, 0.2f, 0.0f, false, true, 0.0f);
    ASSERT_TRUE(path);
    const std::vector<Item> burns = Burns(Items(*path));
    ASSERT_EQ(CountRegions(burns), 2);
    size_t k = 0;
    // Skips the leading burns of the right-hand disc, which is expected to come first although it
    // was added second. Had the left one led, k would stay 0 and the check below would fail.
    while (k < burns.size() && burns[k].a.x > 10)
        ++k;
    EXPECT_GT(k, 10u) << "the first region is one disc";
    for (; k < burns.size(); ++k)
        EXPECT_LT(burns[k].b.x, 10.0f) << "then the other";

    // Discs at different heights: where both lie on the same lines the
    // region follows the disc it came from, not the later segment.
    owned.clear();
    AddRings({Circle(Point2(5, 5), 4)});
    AddRings({Circle(Point2(15, 9), 4)});
    path = Scan(0, 0.2f, 0.0f, false, true, 0.0f);
    const std::vector<Item> staggered = Burns(Items(*path));
    ASSERT_EQ(CountRegions(staggered), 2);
    bool second = false;
    for (size_t i = 0; i < staggered.size(); ++i) {
        // Once y has dropped the flag stays set, marking everything after it as the second region.
        second = second || (i > 0 && staggered[i].a.y < staggered[i - 1].a.y);
        // Limits the check to heights below 8.5, since the left disc ends at 9. Up to there the
        // first region must be all left disc and the second all right disc.
        if (staggered[i].a.y < 8.5f) {
            EXPECT_EQ(staggered[i].a.x < 10, !second) << "at y " << staggered[i].a.y;
        }
    }

    // A U: its two arms are two chains unless the gap bridges them.
    owned.clear();
    AddRings({{Point2(0, 0), Point2(10, 0), Point2(10, 10), Point2(8, 10), Point2(8, 2), Point2(2, 2),
               Point2(2, 10), Point2(0, 10)}});
    // The arms are 6 mm apart, from x 2 to x 8, so a gap of 6.5 bridges them and a gap of 0 does
    // not.
    for (const auto& [gap, regions] : {std::pair{0.0f, 2}, std::pair{6.5f, 1}}) {
        path = Scan(0, 0.2f, 0.0f, false, true, gap);
        EXPECT_EQ(CountRegions(Burns(Items(*path))), regions) << "gap " << gap;
    }
}

TEST_F(RasterScannerTest, SnakeAlternatesAndJoinsNeighbouringLines)
{
    AddRings({Rect(0, 0, 5, 2)});
    AddRings({Rect(20, 3, 5, 2)});
    scanner.snake = true;
    const float interval = 0.5f;
    auto path = Scan(0, interval, 0.0f, false, true, 0.0f);
    ASSERT_TRUE(path);
    const std::vector<Item> items = Items(*path);
    // 4 lines per square; each square's lines joined by 3 burned prims,
    // none between the squares (15 mm apart, on other lines).
    std::vector<Item> lines, joins;
    // A prim that keeps its y is a scan line; one that changes y is a join between two lines.
    for (const Item& i : items) {
        EXPECT_FALSE(i.point);
        EXPECT_FALSE(i.lineStart);
        (std::abs(i.a.y - i.b.y) < 1e-5f ? lines : joins).push_back(i);
    }
    ASSERT_EQ(lines.size(), 8u);
    ASSERT_EQ(joins.size(), 6u);
    for (size_t k = 0; k < lines.size(); ++k) {
        const bool forward = k % 2 == 0;
        EXPECT_EQ(lines[k].a.x < lines[k].b.x, forward) << k;
        EXPECT_EQ(lines[k].a.x < 10, k < 4) << "one square after the other";
        if (k > 0 && k != 4) {
            EXPECT_NEAR(std::abs(lines[k].a.y - lines[k - 1].a.y), interval, 1e-4);
        }
    }
    for (const Item& j : joins)
        EXPECT_NEAR(std::abs(j.b.y - j.a.y), interval, 1e-4);
}

TEST_F(RasterScannerTest, PassThroughBitmapSnapsToItsPixelRows)
{
    auto imageLayer = plantest::Layer({CutType::Image});
    imageLayer->passThrough = true;
    imageLayer->ditherMode = ImageMode::Threshold;
    // 40 x 10 pixels on 20 x 10 mm: rows 1 mm apart, columns 0.5 mm.
    QImage image(40, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(2000);
    image.setDotsPerMeterY(1000);
    BitmapShape bitmap;
    ASSERT_TRUE(bitmap.SetImage(image, false, false, false));
    bitmap.layer = imageLayer.get();
    ASSERT_NEAR(bitmap.GetBounds().w, 20.0f, 1e-3);
    ASSERT_NEAR(bitmap.GetBounds().h, 10.0f, 1e-3);
    // The angle goes to a multiple of 90 and the requested 0.1 mm gives way to the pixel pitch. At
    // 0 and -180 the lines follow the rows, 10 mm / 10 = 1 mm apart; at 90 they follow the
    // columns, 20 mm / 40 = 0.5 mm. The tie at -135 goes to -180, not -90.
    const struct {
        float asked, used, interval;
    } cases[] = {{37, 0, 1.0f}, {60, 90, 0.5f}, {-135, -180, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(scanner.Scan({&bitmap}, c.asked, 0.1f, 0, false, false, 0));
        std::unique_ptr<PathShape> path(scanner.outputPath);
        scanner.outputPath = nullptr;
        ASSERT_TRUE(path);
        EXPECT_EQ(path->scanAngle, c.used);
        EXPECT_NEAR(scanner.interval, c.interval, 1e-5) << "one line per pixel row";
    }
}

TEST_F(RasterScannerTest, AppendedPathsScanAsTheOnePathTheyWouldMake)
{
    // Discs and frames at coordinates that round differently from every
    // side (so that bounds made another way would move the scan lines), the
    // later ones at part power: read where they are, as a merged fill's
    // members are, they must give the scan of the path they would make.
    std::vector<std::unique_ptr<PathShape>> parts;
    for (int k = 0; k < 7; ++k) {
        const float x = 1.0f / 3.0f + float(k) * 2.7182817f;
        const float y = 0.1f * float(k * k) - 0.7071068f;
        parts.push_back(k % 2 ? Rings({Circle(Point2(x, y), 1.1f + 0.01f * float(k), 24 + k)}, layer.get())
                              : Rings({Rect(x - 1, y - 1, 2.3f, 1.9f), Circle(Point2(x + 0.1f, y), 0.4f, 12)},
                                      layer.get()));
        // Parts 4, 5 and 6 get powers of 0.25, 0.5 and 0.75. This has to happen before the merge
        // below so that both scans read the same values.
        if (k >= 4)
            for (PathVertex& v : parts.back()->verts.Edit())
                v.c0x = v.c1x = 0.25f * float(k - 3);
    }
    auto merged = std::make_unique<PathShape>();
    merged->layer = layer.get();
    for (const auto& p : parts)
        merged->AppendPath(*p);

    struct Case {
        float angle;
        float overscan;
        bool bidirectional;
        bool grouped;
    } cases[] = {{0, 0, false, false}, {30, 0.5f, true, false}, {90, 0, true, true}, {-17.5f, 0.2f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Paths left in this list would be scanned along with the merged one.
        scanner.appendedPaths.clear();
        ASSERT_TRUE(scanner.Scan({merged.get()}, c.angle, 0.13f, c.overscan, c.bidirectional, c.grouped, 0.3f));
        std::unique_ptr<PathShape> one(scanner.outputPath);
        scanner.outputPath = nullptr;

        // Part 0 goes in through the shape list, so only the others are appended, in the order
        // AppendPath used. The list holds plain pointers, and parts must outlive the scan.
        for (size_t k = 1; k < parts.size(); ++k)
            scanner.appendedPaths.push_back(parts[k].get());
        ASSERT_TRUE(scanner.Scan({parts[0].get()}, c.angle, 0.13f, c.overscan, c.bidirectional, c.grouped, 0.3f));
        scanner.appendedPaths.clear();
        std::unique_ptr<PathShape> joined(scanner.outputPath);
        scanner.outputPath = nullptr;

        ASSERT_TRUE(one && joined);
        // Guards against two nearly empty results matching trivially.
        EXPECT_GT(one->prims.Size(), 100);
        // Compared without tolerance: the same vertices and prims in the same order, so even a
        // rounding difference in the bounds that moved the scan lines would fail.
        EXPECT_EQ(joined->verts.Items(), one->verts.Items());
        EXPECT_EQ(joined->prims.Items(), one->prims.Items());
    }
}
