// The line tool: clicks and drags into paths, closing, continuing and
// joining open paths, the keys, the status text, and a line ended from
// outside (Escape, a tool switch).
#include "drawtoolfixture.h"

#include "canvas/linetool.h"
#include "foundation/displayunits.h"

#include <functional>

namespace {

// The path a gesture should leave. An open path has one primitive fewer than vertices, a closed
// one has as many: three points give 2 or 3. Rows that expect no shape leave it blank.
struct PathWant {
    int verts;
    int prims;
    bool closed;
};

class LineToolTest : public DrawToolFixture
{
protected:
    void SetUp() override { host.SetToolMode(2); }
    // Null when there is no tool or another kind of tool, so callers that may have switched tools
    // must test it first.
    LineTool* Line() const { return dynamic_cast<LineTool*>(canvas->Tool()); }

    // Hovers to the point, then clicks there, as a user does.
    void Place(float x, float y, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        MoveTo(x, y, m);
        ClickAt(x, y, m);
    }
    // Collects the paths in document order, so a path added later comes after the ones already
    // there. The type is checked before the cast because the document can hold other shapes.
    QVector<PathShape*> Paths() const
    {
        QVector<PathShape*> out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::Path)
                out.append(static_cast<PathShape*>(s));
        return out;
    }
    // Writes vertices, then primitives as type:start-end, with an s after smooth points. It serves
    // both as failure text and as a snapshot to compare; handle positions are not part of it.
    static QString Describe(PathShape* p)
    {
        QStringList parts;
        for (const PathVertex& v : p->verts)
            parts << QStringLiteral("(%1 %2%3)").arg(v.x).arg(v.y).arg(v.sm ? QStringLiteral(" s") : QString());
        QStringList prims;
        for (const PathPrim& pr : p->prims)
            prims << QStringLiteral("%1:%2-%3").arg(pr.type).arg(pr.p0).arg(pr.p1);
        return parts.join(' ') + " | " + prims.join(' ');
    }
};

TEST_F(LineToolTest, HintAndStatusFollowThePoints)
{
    EXPECT_EQ(host.hint, "Press the (S) key to toggle between smooth and corner point mode");
    Place(0, 0);
    EXPECT_TRUE(host.hint.isEmpty() || host.hint.startsWith("Press"));
    Place(10, 0);
    MoveTo(10, 10);
    // Distances are measured from the last placed point, not the first: from (10, 0) to (10, 10)
    // gives dy 10 and length 10.
    EXPECT_EQ(ToolStatus(), QString::fromUtf8("x: 10.00,  y: 10.00  (dx: 0.00,  dy: 10.00,  len: 10.00),  -90.0°"));
    SetDisplayUnits(2);
    MoveTo(35, 0);
    // 35 mm / 25.4 is 1.378 inches, and the 25 mm from the last point are 0.984.
    EXPECT_EQ(ToolStatus(), QString::fromUtf8("x: 1.378,  y: 0.000  (dx: 0.984,  dy: 0.000,  len: 0.984),  180.0°"))
        << "inches show three decimals";
    // The unit is a setting outside the tool, so it is put back to keep later millimetre texts
    // valid.
    SetDisplayUnits(0);
}

TEST_F(LineToolTest, GesturesMakePaths)
{
    // The gestures are stored as functions and run later in the loop, once the document is empty
    // and a line tool is active. Steps lists the expected undo names: the first segment gives "New
    // Line", later ones "Add line", and a lone click gives none.
    const struct {
        const char* name;
        std::function<void()> gesture;
        int shapes;
        PathWant want;
        QStringList steps;
    } cases[] = {
        {"escape after one click",
         [this] {
             Place(20, 20);
             MoveTo(40, 20);
             EXPECT_TRUE(driver.KeyPress(Qt::Key_Escape));
         },
         0, {}, {}},
        {"three clicks then escape",
         [this] {
             Place(20, 20);
             Place(40, 20);
             Place(40, 40);
             MoveTo(60, 60);
             driver.KeyPress(Qt::Key_Escape);
         },
         1, {3, 2, false}, {"New Line", "Add line"}},
        {"a click on the first node closes",
         [this] {
             Place(20, 20);
             Place(40, 20);
             Place(40, 40);
             Place(20, 20);
         },
         1, {3, 3, true}, {"New Line", "Add line", "Add line"}},
        {"C closes after three points",
         [this] {
             Place(20, 20);
             Place(40, 20);
             Place(40, 40);
             MoveTo(60, 60);
             EXPECT_TRUE(driver.KeyPress(Qt::Key_C));
         },
         1, {3, 3, true}, {"New Line", "Add line", "Add line"}},
        {"C with two points is taken and does nothing",
         [this] {
             Place(20, 20);
             Place(40, 20);
             MoveTo(60, 60);
             EXPECT_TRUE(driver.KeyPress(Qt::Key_C));
             driver.KeyPress(Qt::Key_Escape);
         },
         1, {2, 1, false}, {"New Line"}},
        {"a tool switch after two clicks keeps the placed segment only",
         [this] {
             Place(20, 20);
             Place(40, 20);
             MoveTo(60, 60);
             host.SetToolMode(3);
         },
         1, {2, 1, false}, {"New Line"}},
        {"a tool switch after one click leaves nothing",
         [this] {
             Place(20, 20);
             MoveTo(60, 60);
             host.SetToolMode(1);
         },
         0, {}, {}},
    };
    for (const auto& c : cases) {
        ClearDocument();
        // Needed in each pass because some gestures end under tool 1 or 3.
        host.SetToolMode(2);
        c.gesture();
        ASSERT_EQ(ShapeCount(), c.shapes) << c.name;
        EXPECT_EQ(UndoNames(), c.steps) << c.name;
        // Without a shape there is no path to look at, and want is blank.
        if (c.shapes) {
            PathShape* p = Paths().value(0);
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_EQ(p->verts.Size(), c.want.verts) << c.name << ": " << Describe(p).toStdString();
            EXPECT_EQ(p->prims.Size(), c.want.prims) << c.name << ": " << Describe(p).toStdString();
            EXPECT_EQ(p->IsClosed(), c.want.closed) << c.name;
            EXPECT_EQ(p->layer, GetCutSetting(0, false)) << c.name;
            // Lines carry (1, 0) in the handles they would use.
            for (const PathPrim& pr : p->prims) {
                EXPECT_EQ(pr.type, PathPrim::LineType) << c.name;
                // A primitive uses the outgoing handle of its start and the incoming handle of its
                // end, so just those two are checked.
                EXPECT_EQ(p->verts[pr.p0].C0(), Point2(1, 0)) << c.name;
                EXPECT_EQ(p->verts[pr.p1].C1(), Point2(1, 0)) << c.name;
            }
        }
        // After a gesture that switched tools there is no line tool left whose state could be
        // read.
        if (canvas->Tool() && Line()) {
            EXPECT_EQ(Line()->State(), LineIdle) << c.name;
        }
        // Undoing all steps must empty the document, so no shape may be added outside the undo
        // list.
        UndoAll();
        EXPECT_EQ(ShapeCount(), 0) << c.name;
    }
}

TEST_F(LineToolTest, EscapeWithNoLineGoesBackToTheSelectionTool)
{
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Escape));
    EXPECT_EQ(host.toolMode, 1);
}

TEST_F(LineToolTest, APressDraggedTwelvePixelsPlacesASmoothPoint)
{
    Place(20, 20);
    MoveTo(40, 20);
    const QPoint b = At(40, 20);
    driver.Press(b);
    driver.Move(b + QPoint(0, -6), Qt::LeftButton);  // a click still
    // Six pixels do not yet make a drag, so the segment in progress is still straight.
    EXPECT_EQ(Line()->Path()->prims[0].type, PathPrim::LineType);
    driver.Move(b + QPoint(0, -12), Qt::LeftButton);
    // The move before this one passes the drag distance; this one sets where the handle ends up.
    driver.Move(At(40, 30), Qt::LeftButton);
    driver.Release(At(40, 30));
    // Starts a further segment that Escape then drops, which is why two vertices remain.
    MoveTo(60, 40);
    driver.KeyPress(Qt::Key_Escape);
    ASSERT_EQ(Paths().size(), 1);
    PathShape* p = Paths()[0];
    ASSERT_EQ(p->verts.Size(), 2) << Describe(p).toStdString();
    const PathVertex& v = p->verts[1];
    EXPECT_TRUE(v.sm);
    EXPECT_EQ(v.Pos(), Point2(40, 20));
    // The outgoing handle is the mouse (which moves in whole pixels), the
    // incoming one its mirror image through the point.
    EXPECT_NEAR(v.c0x, 40, 0.5);
    EXPECT_NEAR(v.c0y, 30, 0.5);
    // A point and its mirror image add up to twice the centre: 2 * 40 = 80 in x and 2 * 20 = 40 in
    // y. An outgoing handle at (40, 30) thus pairs with (40, 10).
    EXPECT_FLOAT_EQ(v.c0x + v.c1x, 80);
    EXPECT_FLOAT_EQ(v.c0y + v.c1y, 40);
    EXPECT_EQ(p->prims[0].type, PathPrim::BezierType);
}

TEST_F(LineToolTest, SmoothPointsOnAStraightLineEndAsLines)
{
    EXPECT_TRUE(driver.KeyPress(Qt::Key_S));
    EXPECT_TRUE(Line()->SmoothMode());
    Place(20, 20);
    Place(40, 20);
    Place(60, 20);
    // Bends only the unplaced segment, which Escape drops; the three placed points stay on one
    // line.
    MoveTo(60, 40);
    driver.KeyPress(Qt::Key_Escape);
    ASSERT_EQ(Paths().size(), 1);
    PathShape* p = Paths()[0];
    for (const PathPrim& pr : p->prims)
        EXPECT_EQ(pr.type, PathPrim::LineType) << Describe(p).toStdString();
    for (const PathVertex& v : p->verts)
        EXPECT_FALSE(v.sm);
    // Two undos for two segments are enough, so turning the curves into lines adds no step of its
    // own.
    state.undoList->Undo();
    state.undoList->Undo();
    EXPECT_EQ(ShapeCount(), 0);
}

TEST_F(LineToolTest, FirstClickOnAnEndContinuesThePath)
{
    // Snapping lets a click take hold of the end of an existing path.
    prefs().SetObjSnapEnabled(true);
    const struct {
        const char* name;
        Point2 click;
        int layer;
        int shapes;
        int verts;
        Point2 lastVertex;  // the path's new end
    } cases[] = {
        {"at its end", {40, 50}, 0, 1, 3, {60, 70}},
        {"at its start, reversed", {20, 50}, 0, 1, 3, {60, 70}},
        {"on another layer a new line starts", {40, 50}, 1, 2, 2, {60, 70}},
    };
    for (const auto& c : cases) {
        ClearDocument();
        host.SetToolMode(2);
        PathShape* open = AddLine(Point2(20, 50), Point2(40, 50));
        // The new line is drawn on layer 0, so only a path on that layer may be continued.
        open->layer = GetCutSetting(c.layer, false);
        const QString before = Describe(open);
        Place(c.click.x, c.click.y);
        Place(60, 70);
        MoveTo(80, 90);
        driver.KeyPress(Qt::Key_Escape);
        ASSERT_EQ(ShapeCount(), c.shapes) << c.name;
        // A continued path stays the same object; otherwise the new line is the second path in the
        // document.
        PathShape* p = c.shapes == 1 ? open : Paths().value(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->verts.Size(), c.verts) << c.name << ": " << Describe(p).toStdString();
        // Follows the last primitive to find the end, which does not depend on the order in which
        // vertices are stored.
        EXPECT_EQ(p->verts[p->prims.Last().p1].Pos(), c.lastVertex) << c.name << ": " << Describe(p).toStdString();
        EXPECT_FALSE(p->IsClosed()) << c.name;
        UndoAll();
        // Undo must restore the direction as well, which matters for the row that continues from
        // the start.
        EXPECT_EQ(Describe(open), before) << c.name;
        EXPECT_EQ(ShapeCount(), 1) << c.name;
    }
}

TEST_F(LineToolTest, ALaterClickOnAnotherOpenPathJoinsBoth)
{
    prefs().SetObjSnapEnabled(true);
    PathShape* other = AddLine(Point2(60, 80), Point2(80, 80));
    other->layer = GetCutSetting(0, false);
    Place(20, 80);
    Place(40, 80);
    // This click lands on the start of the other path, which joins the two and ends the line
    // without Escape.
    Place(60, 80);
    ASSERT_EQ(ShapeCount(), 1);
    PathShape* joined = Paths()[0];
    EXPECT_NE(joined, other);
    // The points are at x = 20, 40, 60 and 80; the shared one at 60 is kept once, which leaves
    // four vertices and three primitives.
    EXPECT_EQ(joined->verts.Size(), 4) << Describe(joined).toStdString();
    EXPECT_EQ(joined->prims.Size(), 3);
    EXPECT_FALSE(joined->IsClosed());
    EXPECT_EQ(Selected(), QVector<Shape*>{joined});
    // The join belongs to the last "Add line" step, so a single undo takes back both the segment
    // and the join.
    EXPECT_EQ(UndoNames(), (QStringList{"New Line", "Add line"}));
    EXPECT_EQ(Line()->State(), LineIdle);
    UndoAll();
    ASSERT_EQ(ShapeCount(), 1);
    // The very same object must return, not a copy, so pointers to the absorbed path hold again
    // after undo.
    EXPECT_EQ(state.document->GetFirstShape(), other);
    EXPECT_EQ(other->verts.Size(), 2);
}

}  // namespace
