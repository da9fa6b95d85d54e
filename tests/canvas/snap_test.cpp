/*
 * Checks how a point is pulled to grid points, vertices, crossings, segments and alignment guides,
 * and how a direction is held to 45 degree steps. The tests build shapes in the fixture's
 * document, run a search on a nearby point and compare the place, kind and distance it reports.
 * The selection, the preferences and the recorded modifier keys reach the searches as shared state
 * rather than as arguments, so they must be set before the call. Offsets are written in pixels
 * through Px, because snap reach is a screen distance while shapes are in millimetres.
 */
#include "inputfixture.h"

#include "canvas/snapping.h"
#include "platform/inputmodifiers.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Snapping = InputFixture;

// Millimetres of n pixels at the fixture's zoom (1.96 px/mm).
float Px(float n) { return n * EditWindow::WorldPerPixel(); }

TEST_F(Snapping, SnapPointEdgeCases)
{
    using Line = std::pair<Point2, Point2>;
    const Point2 q0(100 + Px(3), 100);  // 3 px from the grid point (100, 100)
    // Long enough that their centres and midpoints lie far from the crossing.
    std::vector<Line> crossing = {{{150, 200}, {300, 200}}, {{200, 150}, {200, 300}}};
    // One vertical line at x = 200 crossed by n horizontals 0.02 mm apart, n + 1 lines in all.
    // With n = 20 they span y 200 to 200.38, with n = 30 up to 200.58, so all of them lie within a
    // few pixels of the query and count as candidates. The horizontal with k = 15 runs through y =
    // 200.3, the y of both queries.
    auto withHorizontals = [&](int n) {
        std::vector<Line> lines = {{{200, 150}, {200, 300}}};
        for (int k = 0; k < n; ++k)
            lines.push_back({{150, 200 + 0.02f * k}, {300, 200 + 0.02f * k}});
        return lines;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        Point2 query;
        bool grid;
        bool alt;
        int edited;  // index into lines, -1 none
        int c, d;
        bool selectFirst;  // the first line is selected and selected shapes are left out
        Point2 want;
        int wantKind;
    };
    // Neighbouring cases bracket each threshold. Without Alt a vertex at 6 px beats a grid point
    // at 3 px and one at 8 px does not, so the grid's handicap lies between 3 and 5 px. With Alt
    // it is 16 px: 3 + 16 = 19, so a vertex at 18 px still wins. In the crossing case the vertex
    // is 1 px away and the crossing about 5.4 px, yet the crossing is taken. For the edited vertex
    // the segment gives the same place, so only the kind shows that the vertex itself was skipped.
    const Case cases[] = {
        {"a grid point 11 px away is taken", {}, {100 + Px(11), 100}, true, false, -1, -1, -1, false, {100, 100},
         SnapKinds::Grid},
        {"a grid point 12 px away is not", {}, {100 + Px(12), 100}, true, false, -1, -1, -1, false,
         {100 + Px(12), 100}, SnapKinds::None},
        {"a vertex 6 px away beats a grid point 3 px away", {{{q0.x, q0.y + Px(6)}, {q0.x, q0.y + 100}}}, q0, true,
         false, -1, -1, -1, false, {q0.x, q0.y + Px(6)}, SnapKinds::Vertex},
        {"a vertex 8 px away loses to a grid point 3 px away", {{{q0.x, q0.y + Px(8)}, {q0.x, q0.y + 100}}}, q0,
         true, false, -1, -1, -1, false, {100, 100}, SnapKinds::Grid},
        {"a vertex 20 px away is out of reach", {{{q0.x, q0.y + Px(20)}, {q0.x, q0.y + 100}}}, q0, false, false, -1,
         -1, -1, false, q0, SnapKinds::None},
        {"Alt triples the object radius", {{{q0.x, q0.y + Px(20)}, {q0.x, q0.y + 100}}}, q0, false, true, -1, -1,
         -1, false, {q0.x, q0.y + Px(20)}, SnapKinds::Vertex},
        {"Alt raises the grid penalty to 16 px", {{{q0.x, q0.y + Px(18)}, {q0.x, q0.y + 100}}}, q0, true, true,
         -1, -1, -1, false, {q0.x, q0.y + Px(18)}, SnapKinds::Vertex},
        {"a selected shape is left out when asked", {{{q0.x, q0.y + Px(6)}, {q0.x, q0.y + 100}}}, q0, true, false,
         -1, -1, -1, true, {100, 100}, SnapKinds::Grid},
        {"a crossing within 8 px beats a closer vertex",
         {crossing[0], crossing[1], {{200 + Px(6), 200 + Px(2)}, {250, 250}}}, {200 + Px(5), 200 + Px(2)}, false,
         false, -1, -1, -1, false, {200, 200}, SnapKinds::Intersection},
        {"a crossing 9 px away is not taken", crossing, {200 + Px(9), 200 + Px(0.5f)}, false, false, -1, -1, -1,
         false, {200 + Px(9), 200}, SnapKinds::OnSegment},
        {"21 segment candidates still look for crossings", withHorizontals(20), {200 + Px(3), 200.3f}, false,
         false, -1, -1, -1, false, {200, 200.3f}, SnapKinds::Intersection},
        {"31 segment candidates look for none", withHorizontals(30), {200 + Px(3), 200.3f}, false, false, -1, -1,
         -1, false, {200 + Px(3), 200.3f}, SnapKinds::OnSegment},
        {"the edited vertex never attracts itself", {{{300, 100}, {300, 150}}}, {300 + Px(2), 100}, false, false, 0,
         0, -1, false, {300, 100}, SnapKinds::OnSegment},
        {"with c and d both -1 the edited shape attracts nothing", {{{300, 100}, {300, 150}}}, {300 + Px(2), 100},
         false, false, 0, -1, -1, false, {300 + Px(2), 100}, SnapKinds::None},
    };
    // Grid points are 50 mm, or 98 px, apart, so a query near (100, 100) has just that one within
    // reach.
    prefs().GridSnap = 50.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is emptied before the document is replaced, as it may still refer to a
        // shape that goes away with the old document.
        host.selection.Clear();
        state.document = MakeOwned<Document>();
        // Filled in the order of c.lines, so that the index in c.edited picks the matching shape.
        std::vector<PathShape*> shapes;
        for (const Line& l : c.lines)
            shapes.push_back(AddLine(l.first, l.second));
        if (c.selectFirst)
            host.selection.Add(shapes.front());
        // SnapPoint takes no modifier argument; Alt reaches it through this record, which
        // therefore has to be written first, in every case.
        InputModifiers::Record(c.alt ? Qt::AltModifier : Qt::NoModifier);
        // SnapPoint reads the query from p and writes the snapped place back into it, so each case
        // works on a copy.
        Point2 p = c.query;
        SnapResult r;
        SnapPoint(p, true, c.grid, c.edited >= 0 ? shapes[size_t(c.edited)] : nullptr, c.c, c.d, &r, 0,
                  c.selectFirst);
        EXPECT_NEAR(p.x, c.want.x, 1e-3);
        EXPECT_NEAR(p.y, c.want.y, 1e-3);
        EXPECT_EQ(r.kind, c.wantKind);
        if (c.wantKind == SnapKinds::None) {
            // 1.0e26f stands for "nothing found", here and as the return value of the searches
            // further down. It is a fixed marker, so it is compared exactly.
            EXPECT_EQ(r.distance, 1.0e26f);
        }
    }
    // The modifier record and the selection are not tied to the loop's documents; a leftover Alt
    // would widen the reach of later snaps.
    InputModifiers::Record(Qt::NoModifier);
    host.selection.Clear();
}

// The first call has both snaps off, the second has no document; in both the point must come back
// bit for bit unchanged. The result pointer is null as well, so both functions have to cope with a
// caller that wants only the point.
TEST_F(Snapping, NothingHappensWithoutADocumentOrWithBothSnapsOff)
{
    const Point2 q(100 + Px(2), 100);
    Point2 p = q;
    SnapPoint(p, false, false, nullptr, -1, -1, nullptr, 0, false);
    EXPECT_EQ(p, q);
    state.document.reset();
    SnapPointByPreferences(p, nullptr, -1, -1, nullptr, 0, false);
    EXPECT_EQ(p, q);
}

TEST_F(Snapping, GuidesYieldToCloserObjectSnapsButNeverToTheGrid)
{
    AddSquare(100, 100, 20);  // centre line y = 110
    // The cast is unchecked: it holds only while the fixture's current tool is a RecordingTool.
    auto* tool = static_cast<RecordingTool*>(canvas->Tool());
    struct Case {
        const char* name;
        int snapKind;
        float snapOffsetPx;  // distance of the snap point from p
        bool wantGuide;
    };
    // The guide line is 2 px from p throughout. An object snap at 1 or 2 px keeps the guide away,
    // so a tie goes to the object, and one at 3 px loses. A grid snap loses even at 1 px.
    const Case cases[] = {
        {"no snap", SnapKinds::None, 0, true},
        {"a grid snap nearer than the line", SnapKinds::Grid, 1, true},
        {"an object snap nearer than the line", SnapKinds::Vertex, 1, false},
        {"an object snap as near as the line", SnapKinds::Vertex, 2, false},
        {"an object snap farther than the line", SnapKinds::Vertex, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point2 p(150, 110 + Px(2));
        SnapResult s;
        s.kind = c.snapKind;
        // The offset runs along x only, so it is the whole distance from p, and the snap point
        // starts 2 px off the line just as p does.
        s.point = Point2(p.x + Px(c.snapOffsetPx), p.y);
        tool->repaintRequest = 0;
        tool->UpdateGuides(true, false, s, p);
        EXPECT_EQ(tool->GuideActive(), c.wantGuide);
        if (c.wantGuide) {
            EXPECT_TRUE(tool->HorizontalGuide());
            EXPECT_FALSE(tool->VerticalGuide());
            EXPECT_EQ(tool->GuideCode(), 8);
            // UpdateGuides changes both arguments in place: the point and the snap result are
            // moved onto the line together.
            EXPECT_FLOAT_EQ(p.y, 110.0f);
            EXPECT_FLOAT_EQ(s.point.y, 110.0f);
        }
        tool->UpdateGuides(false, false, s, p);
        EXPECT_FALSE(tool->GuideActive());
        // The request was zeroed before the first call. A guide that came and went must leave a
        // repaint pending so that its line is erased; without a guide nothing is asked for.
        EXPECT_EQ(tool->repaintRequest, c.wantGuide ? 1 : 0);
    }
}

// The query is 1 px right of the corner (120, 100) and 3 px below it, so it lines up with the
// square on both axes and the result is the corner. The reported distance is the smaller offset, 1
// px, not the diagonal of about 3.2 px. The second query is 80 mm from the square's nearest edge
// lines and finds nothing.
TEST_F(Snapping, AlignmentOnBothAxes)
{
    AddSquare(100, 100, 20);
    SnapResult a;
    FindPointAlignment(false, Point2(120 + Px(1), 100 - Px(3)), a);
    EXPECT_EQ(a.kind, SnapKinds::GuideBoth);
    EXPECT_EQ(a.subIndex, 3 | 4 | 0xA0);
    EXPECT_EQ(a.point, Point2(120, 100));
    EXPECT_NEAR(a.distance, Px(1), 1e-4);
    SnapResult none;
    FindPointAlignment(false, Point2(200, 200), none);
    EXPECT_FALSE(none.Found());
}

// The expected indices follow from the corner order (100, 100), (120, 100), (120, 120), (100,
// 120). The bottom edge is thus segment 0, the right edge segment 1, and the corner (120, 120)
// vertex 2. At x = 110 the hit is halfway along the bottom edge, so t is 0.5.
TEST_F(Snapping, SegmentAndNodeSearches)
{
    PathShape* square = AddSquare(100, 100, 20);
    SegmentHit hit;
    EXPECT_NEAR(FindNearestSegment(Point2(110, 100 - Px(3)), hit, 0), Px(3), 1e-4);
    EXPECT_EQ(hit.shape, square);
    EXPECT_EQ(hit.prim, 0);
    EXPECT_NEAR(hit.t, 0.5f, 1e-4);
    EXPECT_EQ(FindNearestSegment(Point2(110, 100 - Px(7)), hit, 0), 1.0e26f);  // beyond the 6 px handle

    NodeRef node;
    EXPECT_EQ(FindNearestSelectedNode(Point2(120 + Px(2), 120), node, 0, false), 1.0e26f);  // not selected
    // The same query is repeated after selecting the square, so the selection alone accounts for
    // the different answer.
    host.selection.Add(square);
    EXPECT_NEAR(FindNearestSelectedNode(Point2(120 + Px(2), 120), node, 0, false), Px(2), 1e-4);
    EXPECT_EQ(node.vertex, 2);
    EXPECT_EQ(node.part, 7);
    EXPECT_NEAR(FindNearestSelectedSegment(Point2(120 + Px(2), 110), hit, 0, true, false), Px(2), 1e-4);
    EXPECT_EQ(hit.prim, 1);
    host.selection.Clear();
}

// A direction close to an axis drops its smaller component: (10, 3) becomes (10, 0) and gets a
// little shorter. One close to a diagonal keeps its length: (10, 8) is sqrt(164) = 12.81 long and
// becomes (9.055, 9.055). The zero vector stays zero.
TEST_F(Snapping, ConstrainTo45Degrees)
{
    const float d = std::sqrt(164.0f) * 0.707107f;
    const struct {
        Point2 in, want;
    } cases[] = {
        {{10, 3}, {10, 0}}, {{10, 8}, {d, d}},   {{-3, -10}, {0, -10}},
        {{-10, 8}, {-d, d}}, {{0, 0}, {0, 0}},  {{0, 5}, {0, 5}},
    };
    for (const auto& c : cases) {
        const Point2 got = ConstrainTo45Degrees(c.in);
        EXPECT_NEAR(got.x, c.want.x, 1e-4) << c.in.x << "," << c.in.y;
        EXPECT_NEAR(got.y, c.want.y, 1e-4) << c.in.x << "," << c.in.y;
    }
}

}  // namespace
