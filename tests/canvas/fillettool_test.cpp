// The fillet tool: line corners against their closed forms, the curved
// solver's corners, taking a fillet out again, rectangles converted in the
// same step, the cursor before a click, and undo back to the same bytes.
#include "canvastoolsfixture.h"

#include "canvas/fillettool.h"
#include "foundation/curvemath.h"

#include <QCursor>
#include <QPixmap>

#include <cmath>

namespace {

// The prims of an open path in walking order from its first vertex.
QVector<int> FilletWalk(PathShape* p)
{
    // A closed path has an arriving prim at each vertex, so v stays -1, no prim starts there and
    // the result is empty. Callers need an open path.
    QVector<int> order;
    int v = -1;
    for (int k = 0; k < p->prims.Size(); ++k) {
        bool arrives = false;
        for (const PathPrim& o : p->prims)
            arrives |= o.p1 == p->prims[k].p0;
        if (!arrives) {
            v = p->prims[k].p0;
            break;
        }
    }
    // Follows p0 to p1, one prim per pass. The contains check stops a prim being taken twice, and
    // the guard caps the walk at the number of prims even if the path loops back on itself.
    for (int guard = 0; guard < p->prims.Size(); ++guard) {
        int next = -1;
        for (int k = 0; k < p->prims.Size(); ++k)
            if (p->prims[k].p0 == v && !order.contains(k))
                next = k;
        if (next < 0)
            break;
        order << next;
        v = p->prims[next].p1;
    }
    return order;
}

// Compares in the path's own coordinates, without its world matrix. A path that carries a
// transform has to be mapped first, as the rectangle test does.
bool FilletHasVertexNear(PathShape* p, const Point2& q, float tol)
{
    for (const PathVertex& v : p->verts)
        if ((v.Pos() - q).Length() <= tol)
            return true;
    return false;
}

}  // namespace

class FilletToolTest : public CanvasToolsFixture
{
protected:
    // Null unless the current tool is a FilletTool, so Start has to run before a test reads the
    // status through it.
    FilletTool* Fillet() const { return dynamic_cast<FilletTool*>(canvas->Tool()); }
    // Radius and selection are set before mode 8 is entered, so the tool finds both in place when
    // it starts.
    void Start(float radius, const QVector<Shape*>& selection)
    {
        host.filletRadius = radius;
        SelectOnly(selection);
        host.SetToolMode(8);
    }
    bool CursorIs(int index) const
    {
        // Bitmap cursors share one shape value, so the pixmap's cache key has to tell them apart.
        // The key matches for copies of the same pixmap, not for equal pixels drawn twice; cursors
        // without a pixmap both give 0.
        const QCursor want = UITool::GetToolCursor(index, false);
        const QCursor have = canvas->cursor();
        return have.shape() == want.shape() && have.pixmap().cacheKey() == want.pixmap().cacheKey();
    }
};

TEST_F(FilletToolTest, LineCornersMatchTheirClosedForms)
{
    // The angle is the one between the two legs. A positive r asks for an arc tangent to both
    // legs, a negative r for an arc of radius |r| centred on the corner itself.
    struct Case {
        float degrees;
        float r;
    };
    const Case cases[] = {{90, 10}, {60, 10}, {120, 10}, {90, -10}, {60, -10}, {120, -10}};
    const Point2 V(100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, r " << c.r);
        ClearDocument();
        // Leaves the fillet tool of the previous case, so that Start enters mode 8 anew with this
        // case's path.
        host.SetToolMode(1);
        const float theta = c.degrees * float(M_PI) / 180.0f;
        const Point2 u1(-1, 0), u2(-std::cos(theta), std::sin(theta));
        PathShape* p = AddPath({V + u1 * 50.0f, V, V + u2 * 50.0f});
        // Taken after the path is added but before the tool starts, so the comparison after undo
        // covers whatever the tool did to the document.
        const QByteArray before = DocumentBytes();
        Start(c.r, {p});
        MoveTo(V.x, V.y);
        EXPECT_EQ(Fillet()->Status(), FilletStatus::Fits);
        EXPECT_TRUE(Fillet()->Simple());
        EXPECT_TRUE(CursorIs(ToolCursor::FilletPoint));
        ClickAt(V.x, V.y);
        ASSERT_EQ(UndoNames(), QStringList{"Radius corner"});

        // The tangent points and the centre the arc must have.
        const float along = c.r > 0 ? c.r / std::tan(theta / 2) : -c.r;
        // For 60 degrees and r 10 the tangent points lie 10 / tan 30 = 17.32 from V and the centre
        // 10 / sin 30 = 20 along the bisector. With r -10 the ends lie 10 from V and C stays at V.
        const Point2 P1 = V + u1 * along, P2 = V + u2 * along;
        Point2 C = V;
        if (c.r > 0) {
            const Point2 bis = (u1 + u2) * (1.0f / (u1 + u2).Length());
            C = V + bis * (c.r / std::sin(theta / 2));
        }
        // The arc may be made of several Beziers, and their order in prims need not be the order
        // along the path. Walking the path makes first() start at P1 and last() end at P2.
        QVector<int> arcs;
        for (int k : FilletWalk(p))
            if (p->prims[k].IsBezier())
                arcs << k;
        ASSERT_FALSE(arcs.isEmpty());
        // A segment's handles sit on its vertices: C0 of the start vertex leads out, C1 of the end
        // vertex leads in.
        auto bez = [&](int k) {
            const PathPrim& pr = p->prims[k];
            return Bezier(p->verts[pr.p0].Pos(), p->verts[pr.p0].C0(), p->verts[pr.p1].C1(), p->verts[pr.p1].Pos());
        };
        EXPECT_NEAR((bez(arcs.first()).p0 - P1).Length(), 0.0f, 1e-3f);
        EXPECT_NEAR((bez(arcs.last()).p3 - P2).Length(), 0.0f, 1e-3f);
        // An odd count has its middle halfway through the central piece, an even count at the
        // joint between the two halves: with 2 pieces, the end of piece 0.
        const Point2 middle = arcs.size() % 2 ? bez(arcs[arcs.size() / 2]).PointAt(0.5f)
                                              : bez(arcs[arcs.size() / 2 - 1]).p3;
        EXPECT_NEAR((middle - C).Length(), std::fabs(c.r), 1e-3f);
        EXPECT_FALSE(FilletHasVertexNear(p, V, 1e-3f));  // the corner point is gone

        state.undoList->Undo();
        EXPECT_EQ(DocumentBytes(), before);
    }
}

TEST_F(FilletToolTest, CornersThatCannotBeRoundedLeaveThePathAlone)
{
    struct Case {
        const char* name;
        // The list does not own its points. They live as long as the cases array, because it is
        // brace-initialised in place; a Case copied out to outlive it would dangle.
        std::initializer_list<Point2> points;
        float r;
        Point2 at;
        int status;
        int cursor;
    };
    // In the too short case the legs are 5 long, while a right angle with radius 10 needs 10 / tan
    // 45 = 10 on each. The two end points have a leg on one side only.
    const Case cases[] = {
        {"radius 0", {{50, 100}, {100, 100}, {100, 150}}, 0.0f, {100, 100}, FilletStatus::NotApplicable,
         ToolCursor::Arrow},
        // The line check refuses a straight corner; the curved solver finds
        // the offsets parallel and no room.
        {"collinear", {{50, 100}, {100, 100}, {150, 100}}, 10.0f, {100, 100}, FilletStatus::NoSpace,
         ToolCursor::FilletNoSpace},
        {"too short for the radius", {{95, 100}, {100, 100}, {100, 105}}, 10.0f, {100, 100}, FilletStatus::NoSpace,
         ToolCursor::FilletNoSpace},
        {"start of an open path", {{50, 100}, {100, 100}, {100, 150}}, 10.0f, {50, 100}, FilletStatus::NoSpace,
         ToolCursor::FilletNoSpace},
        {"end of an open path", {{50, 100}, {100, 100}, {100, 150}}, 10.0f, {100, 150}, FilletStatus::NoSpace,
         ToolCursor::FilletNoSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDocument();
        host.SetToolMode(1);
        PathShape* p = AddPath(c.points);
        // Recorded before Start, so entering the tool, hovering and clicking must all leave the
        // path as it was.
        const QString shape = Exact(p);
        Start(c.r, {p});
        MoveTo(c.at.x, c.at.y);
        EXPECT_EQ(Fillet()->Status(), c.status);
        EXPECT_TRUE(CursorIs(c.cursor));
        ClickAt(c.at.x, c.at.y);
        EXPECT_EQ(Exact(p), shape);
        EXPECT_TRUE(UndoNames().isEmpty()) << UndoNames().join(", ").toStdString();
    }
}

TEST_F(FilletToolTest, CurvedCornersTouchBothSides)
{
    // A line into a quarter circle (centre (130, 100), radius 30) that
    // leaves the corner upwards: the fillet circle lies 10 above the line
    // and 40 from the arc's centre.
    PathShape* arc = AddCurved({{50, 100}, {100, 100}, {130, 130}},
                               {{1, {100, 116.5685f}, {113.4315f, 130}}}, false);
    const QByteArray before = DocumentBytes();
    Start(10.0f, {arc});
    MoveTo(100, 100);
    ASSERT_EQ(Fillet()->Status(), FilletStatus::Fits);
    EXPECT_FALSE(Fillet()->Simple());
    // The centre is 10 above the line and 40 from (130, 100), so it lies sqrt(40² - 10²) =
    // sqrt(1500) = 38.73 to the left, at x = 91.27.
    const float cx = 130.0f - std::sqrt(1500.0f);
    EXPECT_NEAR(Fillet()->Solution().centre.x, cx, 0.05f);
    EXPECT_NEAR(Fillet()->Solution().centre.y, 110.0f, 0.05f);
    ClickAt(100, 100);
    ASSERT_EQ(UndoNames(), QStringList{"Round Corner"});
    PathShape* rounded = OnlyPath();
    // The curved solver puts a new path in the document instead of editing the old one, so the
    // result has to be fetched again and the old pointer serves only for comparison.
    ASSERT_NE(rounded, arc);
    EXPECT_TRUE(FilletHasVertexNear(rounded, Point2(cx, 100), 0.05f));
    // The circles touch on the line between their centres, 30 of the 40 mm from the arc's centre,
    // hence 0.75: about (100.95, 107.5).
    EXPECT_TRUE(FilletHasVertexNear(rounded, Point2(130, 100) + Point2(cx - 130, 10) * 0.75f, 0.05f));
    EXPECT_FALSE(FilletHasVertexNear(rounded, Point2(100, 100), 0.5f));
    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);

    // Two long perpendicular lines joined by a 2 mm chamfer: at the
    // chamfer's upper end the arc has no room, the solver reaches back to
    // the first line and the chamfer goes.
    ClearDocument();
    host.SetToolMode(1);
    // The chamfer's offset along each line; sqrt(c² + c²) gives its length of 2. Rounding its 135
    // degree end alone would need 10 / tan 67.5 = 4.14 of it.
    const float c = 2.0f / std::sqrt(2.0f);
    PathShape* chamfer = AddPath({{0, 100}, {100 - c, 100}, {100, 100 + c}, {100, 200}});
    Start(10.0f, {chamfer});
    MoveTo(100, 100 + c);
    ASSERT_EQ(Fillet()->Status(), FilletStatus::Fits);
    EXPECT_FALSE(Fillet()->Simple());
    ClickAt(100, 100 + c);
    rounded = OnlyPath();
    ASSERT_NE(rounded, chamfer);
    // Line, arc, line. The tangent points are those of a sharp corner at (100, 100), 10 back along
    // each line.
    EXPECT_EQ(rounded->prims.Size(), 3);
    EXPECT_TRUE(FilletHasVertexNear(rounded, Point2(90, 100), 0.05f));
    EXPECT_TRUE(FilletHasVertexNear(rounded, Point2(100, 110), 0.05f));
    EXPECT_FALSE(FilletHasVertexNear(rounded, Point2(100 - c, 100), 0.01f));
    EXPECT_FALSE(FilletHasVertexNear(rounded, Point2(100, 100 + c), 0.01f));
}

TEST_F(FilletToolTest, ClickOnAnEarlierFilletRestoresTheCorner)
{
    PathShape* p = AddPath({{50, 100}, {100, 100}, {100, 150}});
    // Line corners are edited in place, so p stays valid through both clicks and can be described
    // again at the end.
    const QString sharp = Describe(p);
    Start(10.0f, {p});
    MoveTo(100, 100);
    ClickAt(100, 100);
    ASSERT_EQ(UndoNames(), QStringList{"Radius corner"});
    // The arc's middle, 10 mm from its centre (90, 110).
    const Point2 mid = Point2(90, 110) + Point2(1, -1) * (10.0f / std::sqrt(2.0f));
    MoveTo(mid.x, mid.y);
    EXPECT_TRUE(CursorIs(ToolCursor::PointCorner));
    ClickAt(mid.x, mid.y);
    // Removing the fillet adds a step of its own to the history rather than undoing the first one.
    EXPECT_EQ(UndoNames(), (QStringList{"Radius corner", "Remove Radiused Corner"}));
    EXPECT_EQ(Describe(p), sharp);
}

TEST_F(FilletToolTest, RectangleCornerIsConvertedInTheSameStep)
{
    auto rect = std::make_unique<RectShape>(20.0f, 15.0f, 0.0f);
    rect->SetTransform(Matrix2x3::FromTranslation(Point2(100, 100)));
    rect->layer = GetCutSetting(0, false);
    // The document takes ownership below, so the raw pointer is kept to select the rectangle and
    // later to check that it has gone.
    RectShape* r = rect.get();
    state.document->AddShape(std::move(rect), false);
    const QByteArray before = DocumentBytes();
    Start(5.0f, {r});
    EXPECT_EQ(Calls("ShowFilletRadiusControls"), QStringList{"ShowFilletRadiusControls 1"});
    MoveTo(120, 115);
    ASSERT_EQ(Fillet()->Status(), FilletStatus::Fits);
    ClickAt(120, 115);
    // Conversion and rounding must form a single step, since the one Undo below has to bring the
    // rectangle back.
    ASSERT_EQ(state.undoList->GetUndoCount(), 1);
    PathShape* p = OnlyPath();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(state.document->ContainsShape(r));
    // One corner rounded, three still sharp.
    const Matrix2x3 m = p->GetWorldMatrix();
    // Counts vertices lying on the original corners, at 100 ± 20 and 100 ± 15. The rounded
    // corner's tangent points are 5 mm away from (120, 115) and do not count.
    int sharp = 0;
    for (const PathVertex& v : p->verts) {
        const Point2 q = m.Map(v.Pos());
        for (const Point2& corner : {Point2(80, 85), Point2(120, 85), Point2(80, 115), Point2(120, 115)})
            if ((q - corner).Length() < 1e-3f)
                ++sharp;
    }
    EXPECT_EQ(sharp, 3);
    state.undoList->Undo();
    EXPECT_EQ(DocumentBytes(), before);
    host.SetToolMode(1);
    EXPECT_EQ(Calls("ShowFilletRadiusControls").last(), "ShowFilletRadiusControls 0");
}

TEST_F(FilletToolTest, ClicksAwayFromCornersOnlyChangeTheSelection)
{
    PathShape* a = AddPath({{50, 100}, {100, 100}, {100, 150}});
    PathShape* b = AddPath({{150, 100}, {200, 100}});
    Start(10.0f, {a});
    // Empty canvas, no modifier: the selection stays.
    ClickAt(300, 250);
    EXPECT_EQ(host.selection.Shapes(), QVector<Shape*>{a});
    // Hits the middle of b, 25 mm from either end, so no corner is in reach and Shift adds b after
    // a.
    ClickAt(175, 100, Qt::ShiftModifier);
    EXPECT_EQ(host.selection.Shapes(), (QVector<Shape*>{a, b}));
}
