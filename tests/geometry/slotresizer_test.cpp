// SlotResizer: notches, tongues and whole rectangles of an old size are
// found in the mode asked for and resized to the new size, measured here
// again from the resized vertices in document coordinates.
#include <gtest/gtest.h>

#include "geometrytestsupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "document/rectshape.h"
#include "geometry/slotresizer.h"

namespace {

// A 60 x 30 part, anticlockwise, with two notches 3 wide and 5 deep cut up
// into its bottom edge.
QVector<Point2> TwoNotches()
{
    // With vertices numbered from 0, the notch bottoms are the edges from vertex 2 to 3 and from 6
    // to 7. The edge from 4 to 5 is the end of the tongue left between the notches, 17 wide with
    // sides 5 long.
    return {{0, 0},  {10, 0}, {10, 5}, {13, 5}, {13, 0}, {30, 0},  {30, 5},
            {33, 5}, {33, 0}, {60, 0}, {60, 30}, {0, 30}};
}

// A part with a 3 x 3 notch up into its bottom edge and a 3 x 3 tongue
// down from it.
QVector<Point2> NotchAndTongue()
{
    // Both features measure 3 in width and depth, so one old size suits all three modes and the
    // size alone cannot tell notch from tongue.
    return {{0, 0}, {10, 0}, {10, 3}, {13, 3}, {13, 0}, {30, 0}, {30, -3}, {33, -3}, {33, 0}, {60, 0}, {60, 30}, {0, 30}};
}

// A notch whose sides open outwards: a V, not a slot.
QVector<Point2> Splayed()
{
    // The bottom is 2 wide and each side is sqrt(0.5² + 5²), about 5.025, long. Searches for
    // exactly these sizes must still fail, because the sides are not parallel.
    return {{0, 0}, {10, 0}, {10.5f, 5}, {12.5f, 5}, {13, 0}, {60, 0}, {60, 30}, {0, 30}};
}

QVector<Point2> Reversed(QVector<Point2> points)
{
    // The vector was passed by value, so reversing it in place leaves the caller's outline as it
    // was.
    std::reverse(points.begin(), points.end());
    return points;
}

// A 3 x 5 notch whose bottom is a curve bulging further into the part.
std::unique_ptr<Shape> CurvedBottom(CutSetting* layer)
{
    auto path = PolylinePath({{0, 0}, {10, 0}, {10, 5}, {13, 5}, {13, 0}, {60, 0}, {60, 30}, {0, 30}}, true, layer);
    // Edge 2 runs from vertex 2 to vertex 3, so its curve takes C0 of its start and C1 of its end.
    // Both handles lie 1.5 above the ends, which puts the middle of the curve at y = (5 + 3 * 6.5
    // + 3 * 6.5 + 5) / 8 = 6.125.
    path->prims.Edit(2).type = PathPrim::BezierType;
    path->verts.Edit(2).SetC0(Point2(10, 6.5f));
    path->verts.Edit(3).SetC1(Point2(13, 6.5f));
    return path;
}

std::unique_ptr<Shape> Rotated(std::unique_ptr<Shape> shape)
{
    Matrix2x3 m;
    // The angle is pi / 6, or 30 degrees. No edge stays parallel to an axis in the document, so
    // sizes cannot be read from x or y differences alone.
    m.Rotate(0.5235988f);
    m.Translate(Point2(80, 20));
    shape->SetTransform(m);
    return shape;
}

std::unique_ptr<Shape> Rect3x20(float halfWidth = 1.5f)
{
    // The sizes given are halves: 1.5 and 10 make a rectangle 3 wide and 20 long, centred on (100,
    // 50) after the move.
    auto rect = std::make_unique<RectShape>(halfWidth, 10.0f);
    rect->Translate(Point2(100, 50));
    return rect;
}

// The outline's vertices in document coordinates.
QVector<Point2> DocumentVertices(Shape* shape)
{
    PathShape* path = shape->GetPath();
    const Matrix2x3 m = shape->GetWorldMatrix();
    QVector<Point2> out;
    // The order of the path's vertices is kept, so the p0 and p1 of a prim also index the returned
    // list.
    for (int k = 0; k < path->verts.Size(); ++k)
        out << m.Map(path->verts[k].Pos());
    return out;
}

float Distance(const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the line through a and b, computed here.
float ToLine(const Point2& p, const Point2& a, const Point2& b)
{
    const Point2 d = b - a;
    // The cross product is the distance times the length of d, so a and b must differ. For p =
    // (10, 0) and the line from (13, 5) to (13, 0), it is -15, and 15 / 5 gives 3. Dropping the
    // sign makes the side p lies on irrelevant.
    return std::fabs(d.Cross(p - a)) / std::hypot(d.x, d.y);
}

class SlotResizerTest : public ::testing::Test
{
protected:
    // Mode 0 compares the width between the sides; modes 1 and 2 compare the length of the sides,
    // for notches and tongues in turn. Both arrays are indexed by mode.
    struct Fixture {
        const char* name;
        std::function<std::unique_ptr<Shape>()> make;
        float oldSize[3];  // per mode
        int matches[3];    // per mode
    };

    QVector<Fixture> Fixtures()
    {
        CutSetting* l = layers[0];
        // The points and the layer are captured by value, so the stored function stays usable
        // after this method returns, and each call builds a new shape.
        auto polyline = [l](QVector<Point2> p) { return [l, p] { return std::unique_ptr<Shape>(PolylinePath(p, true, l)); }; };
        // Read the first row as: width 3 finds both notches, side length 5 finds the same two in
        // mode 1, and in mode 2 it finds the one tongue. Turning or reversing the outline must not
        // change the counts. Whole rectangles count in mode 0 only.
        return {
            // Between the notches stands a 5 mm tongue.
            {"two notches", polyline(TwoNotches()), {3, 5, 5}, {2, 2, 1}},
            {"two notches clockwise", polyline(Reversed(TwoNotches())), {3, 5, 5}, {2, 2, 1}},
            {"notch and tongue", polyline(NotchAndTongue()), {3, 3, 3}, {1, 1, 1}},
            {"notch and tongue clockwise", polyline(Reversed(NotchAndTongue())), {3, 3, 3}, {1, 1, 1}},
            {"rotated part", [l] { return Rotated(PolylinePath(TwoNotches(), true, l)); }, {3, 5, 5}, {2, 2, 1}},
            {"rectangle shape", [] { return Rect3x20(); }, {3, 3, 3}, {1, 0, 0}},
            {"rectangle path", polyline({{98.5f, 40}, {101.5f, 40}, {101.5f, 60}, {98.5f, 60}}), {3, 3, 3}, {1, 0, 0}},
            {"narrow rectangle", [] { return Rect3x20(0.2f); }, {3, 3, 3}, {0, 0, 0}},
            {"splayed notch", polyline(Splayed()), {2, 5.025f, 5.025f}, {0, 0, 0}},
            {"curved bottom", [l] { return CurvedBottom(l); }, {3, 5, 5}, {1, 1, 0}},
        };
    }

    // Searches one shape; the resized copy, or null.
    std::unique_ptr<Shape> Resize(Shape* shape, int mode, float oldSize, float newSize,
                                  QVector<SlotMatch>* found = nullptr)
    {
        // A new resizer for each search means no matches carry over from the last one.
        resizer = std::make_unique<SlotResizer>();
        resizer->SetShapes({shape});
        resizer->oldSize = oldSize;
        resizer->newSize = newSize;
        resizer->SetTolerance(0.01f);
        // The field is set directly because SetMode would start a search itself. All settings are
        // in place before FindSlots runs.
        resizer->mode = mode;
        resizer->FindSlots();
        if (found)
            *found = resizer->matches;
        QVector<Shape*> output;
        std::vector<std::unique_ptr<Shape>> copies;
        const bool changed = resizer->ResizeSlots(output, copies);
        // The result must be true exactly when a copy was made. The copy then takes the input's
        // place in the output list, while the copies vector owns it.
        EXPECT_EQ(changed, !copies.empty());
        if (copies.empty())
            return nullptr;
        EXPECT_EQ(copies.size(), 1u);
        EXPECT_EQ(output, QVector<Shape*>{copies[0].get()});
        return std::move(copies[0]);
    }

    // Members are destroyed in reverse order, so the layers outlive the resizer declared after
    // them.
    TestLayers layers;
    std::unique_ptr<SlotResizer> resizer;
};

TEST_F(SlotResizerTest, EveryModeFindsItsSlotsAndGivesThemTheNewSize)
{
    // No old size in the table is 4, so a slot left unchanged cannot pass the measurements.
    const float newSize = 4.0f;
    for (const Fixture& f : Fixtures()) {
        for (int mode = 0; mode < 3; ++mode) {
            const std::string what = std::string(f.name) + " mode " + std::to_string(mode);
            // The shape has to outlive the checks below, since the matches point to it.
            std::unique_ptr<Shape> shape = f.make();
            QVector<SlotMatch> matches;
            std::unique_ptr<Shape> copy = Resize(shape.get(), mode, f.oldSize[mode], newSize, &matches);
            ASSERT_EQ(matches.size(), f.matches[mode]) << what;
            if (matches.isEmpty()) {
                EXPECT_FALSE(copy) << what;
                continue;
            }
            ASSERT_TRUE(copy) << what;
            const QVector<Point2> v = DocumentVertices(copy.get());
            for (const SlotMatch& m : matches) {
                EXPECT_EQ(m.shape, shape.get());
                if (m.isRectangle) {
                    EXPECT_EQ(mode, 0) << what;
                    ASSERT_EQ(v.size(), 4) << what;
                    QVector<float> sides;
                    for (int k = 0; k < 4; ++k)
                        sides << Distance(v[k], v[(k + 1) % 4]);
                    // Sorted, the sides of a 3 x 20 rectangle resized to 4 read 4, 4, 20, 20: the
                    // width changes while the length and the centre stay.
                    std::sort(sides.begin(), sides.end());
                    EXPECT_NEAR(sides[0], newSize, 1e-4f) << what;
                    EXPECT_NEAR(sides[1], newSize, 1e-4f) << what;
                    EXPECT_NEAR(sides[2], 20.0f, 1e-4f) << what;
                    const Point2 centre = (v[0] + v[2]) * 0.5f;
                    EXPECT_NEAR(centre.x, 100.0f, 1e-4f) << what;
                    EXPECT_NEAR(centre.y, 50.0f, 1e-4f) << what;
                    continue;
                }
                auto* path = static_cast<PathShape*>(copy.get());
                const int n = path->prims.Size();
                // Adding n before the modulo keeps the index from going negative: a bottom at edge
                // 0 of 12 has edge 11 before it.
                const PathPrim& prev = path->prims[(m.index + n - 1) % n];
                const PathPrim& bottom = path->prims[m.index];
                const PathPrim& next = path->prims[(m.index + 1) % n];
                // These are the four corners in path order: mouth, bottom, bottom, mouth. The
                // first notch starts as (10, 0), (10, 5), (13, 5), (13, 0).
                const Point2 p0 = v[prev.p0], p1 = v[bottom.p0], p2 = v[bottom.p1], p3 = v[next.p1];
                if (mode == 0) {
                    EXPECT_FALSE(m.sidesMatched);
                    // Each bottom corner is measured against the line of the opposite side, so the
                    // width is right whichever way the part is turned.
                    EXPECT_NEAR(ToLine(p1, p2, p3), newSize, 1e-4f) << what;
                    EXPECT_NEAR(ToLine(p2, p0, p1), newSize, 1e-4f) << what;
                } else {
                    EXPECT_TRUE(m.sidesMatched);
                    EXPECT_NEAR(Distance(p0, p1), newSize, 1e-4f) << what;
                    EXPECT_NEAR(Distance(p2, p3), newSize, 1e-4f) << what;
                }
            }
        }
    }
}

TEST_F(SlotResizerTest, ClockwiseAndAnticlockwiseOutlinesResizeAlike)
{
    struct Case {
        QVector<Point2> outline;
        float oldSize[3];
    };
    const Case cases[] = {{TwoNotches(), {3, 5, 5}}, {NotchAndTongue(), {3, 3, 3}}};
    for (const Case& c : cases) {
        for (int mode = 0; mode < 3; ++mode) {
            QVector<QVector<Point2>> results;
            QVector<int> counts;
            for (const QVector<Point2>& points : {c.outline, Reversed(c.outline)}) {
                auto shape = PolylinePath(points, true, layers[0]);
                QVector<SlotMatch> matches;
                std::unique_ptr<Shape> copy = Resize(shape.get(), mode, c.oldSize[mode], 4.5f, &matches);
                counts << matches.size();
                // Without a copy the outline is unchanged, so the input points are compared
                // instead.
                QVector<Point2> v = copy ? DocumentVertices(copy.get()) : points;
                // The reversed outline lists its vertices in another order; sorting by x, then y,
                // pairs up the same corners.
                std::sort(v.begin(), v.end(), [](const Point2& a, const Point2& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
                results << v;
            }
            EXPECT_EQ(counts[0], counts[1]) << mode;
            ASSERT_EQ(results[0].size(), results[1].size());
            for (int k = 0; k < results[0].size(); ++k) {
                EXPECT_NEAR(results[0][k].x, results[1][k].x, 1e-4f) << mode << " vertex " << k;
                EXPECT_NEAR(results[0][k].y, results[1][k].y, 1e-4f) << mode << " vertex " << k;
            }
        }
    }
}

TEST_F(SlotResizerTest, ACurvedBottomKeepsItsShapeWhenItsEndsMove)
{
    // Mode 2 is left out because it finds nothing on this outline.
    for (int mode = 0; mode < 2; ++mode) {
        std::unique_ptr<Shape> shape = CurvedBottom(layers[0]);
        std::unique_ptr<Shape> copy = Resize(shape.get(), mode, mode == 0 ? 3.0f : 5.0f, 4.0f);
        ASSERT_TRUE(copy) << mode;
        const auto* before = static_cast<PathShape*>(shape.get());
        const auto* after = static_cast<PathShape*>(copy.get());
        for (int k : {2, 3}) {
            const PathVertex& a = before->verts[k];
            const PathVertex& b = after->verts[k];
            EXPECT_NE(a.Pos(), b.Pos()) << mode;
            // Handles are stored as positions, not offsets, so the vertex is subtracted first.
            // Vertex 2 starts with an offset of (0, 1.5); if it moved down by 1 and left its
            // handle behind, the offset would become (0, 2.5).
            const Point2 handleBefore = k == 2 ? a.C0() - a.Pos() : a.C1() - a.Pos();
            const Point2 handleAfter = k == 2 ? b.C0() - b.Pos() : b.C1() - b.Pos();
            EXPECT_NEAR(handleAfter.x, handleBefore.x, 1e-5f) << mode << " vertex " << k;
            EXPECT_NEAR(handleAfter.y, handleBefore.y, 1e-5f) << mode << " vertex " << k;
        }
        // Line-only nodes keep the marker they carry in place of handles.
        EXPECT_EQ(after->verts[1].C0(), Point2(1, 0));
        EXPECT_EQ(after->verts[4].C1(), Point2(1, 0));
    }
}

TEST_F(SlotResizerTest, UnusableShapesAndSizesMatchNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Shape>()> make;
        float tolerance, oldSize, newSize;
    };
    CutSetting* l = layers[0];
    auto notches = [l] { return std::unique_ptr<Shape>(PolylinePath(TwoNotches(), true, l)); };
    // The first five cases each spoil one value of a search that otherwise works: tolerance 0.01,
    // old size 3, new size 4. The zero area outline has edges exactly 3 long, and the open one has
    // the same points as the closed part, so matching lengths are not enough.
    const Case cases[] = {
        {"tolerance 0", notches, 0.0f, 3.0f, 4.0f},
        {"tolerance below 0", notches, -1.0f, 3.0f, 4.0f},
        {"old size 0", notches, 0.01f, 0.0f, 4.0f},
        {"old size not a number", notches, 0.01f, nan, 4.0f},
        {"new size 0", notches, 0.01f, 3.0f, 0.0f},
        {"no prims", [l] { auto p = std::make_unique<PathShape>(); p->layer = l; return std::unique_ptr<Shape>(std::move(p)); }, 0.01f, 3.0f, 4.0f},
        {"zero area", [l] { return std::unique_ptr<Shape>(PolylinePath({{0, 0}, {3, 0}, {6, 0}, {3, 0}}, true, l)); }, 0.01f, 3.0f, 4.0f},
        {"open outline", [l] { return std::unique_ptr<Shape>(PolylinePath(TwoNotches(), false, l)); }, 0.01f, 3.0f, 4.0f},
        {"skewed rectangle", [] {
             auto r = Rect3x20();
             Matrix2x3 m = r->transform;
             m.SetShearXY(0.3f, 0.0f);
             r->SetTransform(m);
             return r;
         }, 0.01f, 3.0f, 4.0f},
        {"not a number", [l, nan] { return std::unique_ptr<Shape>(PolylinePath({{0, 0}, {nan, 0}, {3, 5}, {0, 5}}, true, l)); }, 0.01f, 3.0f, 4.0f},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Shape> shape = c.make();
        // The path without prims has no vertices to compare later.
        const QVector<Point2> before = shape->GetPath()->verts.Size() ? DocumentVertices(shape.get()) : QVector<Point2>();
        SlotResizer r;
        r.SetShapes({shape.get()});
        r.SetTolerance(c.tolerance);
        r.oldSize = c.oldSize;
        r.newSize = c.newSize;
        r.mode = 0;
        r.FindSlots();
        QVector<Shape*> output;
        std::vector<std::unique_ptr<Shape>> copies;
        EXPECT_FALSE(r.ResizeSlots(output, copies)) << c.name;
        EXPECT_TRUE(copies.empty()) << c.name;
        // A new size of 0 stops the resizing, but the notches do measure the old size, so the
        // match list is not checked for this case.
        if (std::string(c.name) != "new size 0") {
            EXPECT_TRUE(r.matches.isEmpty()) << c.name;
        }
        // A shape that is not resized is passed through to the output itself, not as a copy.
        EXPECT_EQ(output, QVector<Shape*>{shape.get()}) << c.name;
        if (!before.isEmpty()) {
            const QVector<Point2> after = DocumentVertices(shape.get());
            // A NaN is unequal even to itself, so such a vertex would fail the comparison though
            // nothing had changed.
            for (int k = 0; k < before.size(); ++k)
                if (!std::isnan(before[k].x)) {
                    EXPECT_EQ(before[k], after[k]) << c.name;
                }
        }
    }
}

TEST_F(SlotResizerTest, OnlyPathsAndRectanglesAreKeptAndModeChangesSearchAgain)
{
    auto part = PolylinePath(TwoNotches(), true, layers[0]);
    auto rect = Rect3x20();
    SlotResizer r;
    r.SetShapes({part.get(), nullptr, rect.get()});
    // The null entry is dropped and the order of the others is kept.
    EXPECT_EQ(r.shapes, (QVector<Shape*>{part.get(), rect.get()}));
    r.SetTolerance(0.01f);
    r.oldSize = 3.0f;
    r.newSize = 4.0f;
    // SetMode searches by itself; there is no call to FindSlots here. Matches follow the order of
    // the shapes, which puts the rectangle last.
    r.SetMode(0);
    ASSERT_EQ(r.matches.size(), 3); // two notches and the rectangle's width
    EXPECT_TRUE(r.matches[2].isRectangle);
    // The scale is new size over old size: 3 * 4/3 = 4.
    EXPECT_FLOAT_EQ(r.matches[2].scale, 4.0f / 3.0f);
    // The notch sides are 5 long, not 3, so the new search finds nothing and the three earlier
    // matches must be gone.
    r.SetMode(1);
    EXPECT_TRUE(r.matches.isEmpty());
}

} // namespace
