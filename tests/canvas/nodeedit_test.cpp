// The node edit tool: what a press picks at which distance, node drags with
// snapping and the Shift constraint, bends, Ctrl-click insertion, closing and
// joining paths by dropping an end on another, rubber band and click
// selection, and the node selection and drag kept sound when other commands
// change the paths or the tool goes mid-drag.
#include "drawtoolfixture.h"

#include "canvas/nodeedittool.h"
#include "document/rectshape.h"
#include "undo/undodeleteshapes.h"

#include <QPixmap>

#include <cmath>
#include <functional>

namespace {

// Drives the node edit tool with simulated mouse and key events and checks the document, the undo
// step names and the live-edit flag. Paths are built by AddOpen or by hand and selected, the
// gesture runs through the driver or DragNode, and Describe turns the outcome into text that can
// be compared before, after and once undone. The table tests run their cases in one fixture, so
// each round clears the document and enters the tool again where a case may have left it. The raw
// shape pointers belong to the document, so cases that free shapes compare text afterwards instead
// of reading the pointers.
class NodeEditTest : public DrawToolFixture
{
protected:
    void SetUp() override
    {
        host.SetToolMode(11);
        // Two drags of the same node never fold into one step here.
        clock = 0;
        // Each reading of the clock is 10000 later than the one before, so two steps never carry
        // the same time however fast the test runs.
        state.undoList->SetClock([this] { return clock += 10000; });
    }
    // Null while another tool is active, so a test that may have switched tools must not
    // dereference the result.
    NodeEditTool* Nodes() const { return dynamic_cast<NodeEditTool*>(canvas->Tool()); }

    // An open path through the points on the layer, added to the document.
    PathShape* AddOpen(std::initializer_list<Point2> points, int layer = 0)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : points)
            path->AddVertex(PathVertex::Line(p));
        // Each segment joins a point to the next and none leads back to the first, which keeps the
        // path open: three points give 0-1 and 1-2. A single point or an empty list gives no
        // segment.
        for (int i = 0; i + 1 < int(points.size()); ++i)
            path->AddPrim(PathPrim::LineType, i, i + 1);
        path->layer = GetCutSetting(layer, false);
        // Taken before the move, since path is null afterwards and the document owns the shape
        // from then on.
        PathShape* raw = path.get();
        state.document->AddShape(std::move(path), true);
        // Written down at creation, because the gesture that follows may move this path or join it
        // to another. GesturesEditPaths expects exactly this text back after undo.
        added << Describe(raw);
        return raw;
    }
    // Walks the document's list in its own order and passes over other shape types, so a rectangle
    // never shows in DescribeAll. The expected lists of the tests therefore name the paths in
    // document order.
    QVector<PathShape*> Paths() const
    {
        QVector<PathShape*> out;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            if (s->GetType() == ShapeType::Path)
                out.append(static_cast<PathShape*>(s));
        return out;
    }
    // A single line reads "(20.0 20.0) (60.0 20.0) | 0:0-1", where the last part is the prim's
    // type and its two vertex indexes. One decimal hides small differences that come from
    // whole-pixel mouse positions. Handles and the smooth flag are left out, so tests of curves
    // have to read those from the vertices.
    static QString Describe(PathShape* p)
    {
        QStringList parts;
        for (const PathVertex& v : p->verts)
            parts << QStringLiteral("(%1 %2)").arg(double(v.x), 0, 'f', 1).arg(double(v.y), 0, 'f', 1);
        QStringList prims;
        for (const PathPrim& pr : p->prims)
            prims << QStringLiteral("%1:%2-%3").arg(pr.type).arg(pr.p0).arg(pr.p1);
        return parts.join(' ') + " | " + prims.join(' ') + (p->IsClosed() ? " closed" : "");
    }
    QStringList DescribeAll() const
    {
        QStringList out;
        for (PathShape* p : Paths())
            out << Describe(p);
        return out;
    }
    // A pixel offset from a world point.
    QPoint Off(float x, float y, int dx, int dy) const { return At(x, y) + QPoint(dx, dy); }
    // Press at a, a few moves, release at b: world points.
    void DragNode(float ax, float ay, float bx, float by, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // The pointer hovers over the start before the press, so the tool has seen a move there
        // when the button goes down.
        MoveTo(ax, ay);
        DragMm(ax, ay, bx, by, m);
    }
    // No pixel is compared. Running the tool's drawing is the check in itself, since a reference
    // to a node that is gone could be read while the nodes are drawn.
    void Paint()
    {
        QPixmap target(canvas->size());
        canvas->render(&target);
    }

    qint64 clock = 0;
    QStringList added;  // what AddOpen made, as it was made
};

TEST_F(NodeEditTest, APressPicksByDistance)
{
    // Nodes at (20, 20) and (60, 20); the handle size is 6 pixels.
    const struct {
        const char* name;
        int dx;  // pixels right of the node at (20, 20), on the segment
        int mode;
    } cases[] = {
        {"on the node", 0, NodeDragging},
        {"5 px from a node grabs it", 5, NodeDragging},
        {"8 px from the nearest node starts a rubber band", 8, NodeRubberBand},
        {"10 px from every node bends the segment", 10, NodeBending},
    };
    for (const auto& c : cases) {
        ClearDocument();
        PathShape* p = AddOpen({{20, 20}, {60, 20}});
        Select({p});
        // The mode is read between press and release, because the release puts the tool back to
        // idle. Offsets of 0 and 5 lie within the 6 pixels of the handle and pick the node; 8 is
        // too far for that and still too near to bend, while 10 is far enough.
        driver.Press(Off(20, 20, c.dx, 0));
        EXPECT_EQ(Nodes()->Mode(), c.mode) << c.name;
        driver.Release(Off(20, 20, c.dx, 0));
        EXPECT_EQ(Nodes()->Mode(), NodeIdle) << c.name;
        EXPECT_FALSE(AppState::LiveEditActive.load()) << c.name;
        EXPECT_TRUE(UndoNames().isEmpty()) << c.name << ": a press without a move records nothing";
    }
}

TEST_F(NodeEditTest, GesturesEditPaths)
{
    // Every gesture starts from the open path (20, 20), (60, 20), (60, 60). An empty paths list
    // means that the geometry is not compared as text, and a step whose name is an empty string
    // still counts as one undo step.
    const struct {
        const char* name;
        std::function<void()> gesture;
        QStringList paths;  // every path of the document afterwards
        QStringList steps;
        int selected;  // shapes selected afterwards
    } cases[] = {
        {"a node drag moves the node to the drop point",
         [this] { DragNode(60, 20, 70, 30); },
         {"(20.0 20.0) (70.0 30.0) (60.0 60.0) | 0:0-1 0:1-2"}, {"Edit Vertices"}, 1},
        {"a node grabbed 4 px off does not jump by the offset",
         [this] {
             driver.Press(Off(60, 20, 4, 0));
             for (int i = 1; i <= 4; ++i)
                 driver.Move(Off(60, 20, 4, 0) + (At(70, 30) - At(60, 20)) * i / 4, Qt::LeftButton);
             driver.Release(Off(60, 20, 4, 0) + (At(70, 30) - At(60, 20)));
         },
         {"(20.0 20.0) (72.0 30.0) (60.0 60.0) | 0:0-1 0:1-2"}, {"Edit Vertices"}, 1},
        {"Shift keeps the move horizontal",
         [this] { DragNode(60, 20, 80, 28, Qt::ShiftModifier); },
         {"(20.0 20.0) (80.0 20.0) (60.0 60.0) | 0:0-1 0:1-2"}, {"Edit Vertices"}, 1},
        {"Shift pressed mid-drag constrains at once",
         [this] {
             driver.Press(At(60, 20));
             driver.Move(At(70, 24), Qt::LeftButton);
             driver.Move(At(80, 28), Qt::LeftButton);
             // As X delivers it: the state before the key, without Shift.
             driver.KeyPress(Qt::Key_Shift);
             // Whatever the key press queued is delivered before the checks. The last move was to
             // (80, 28); held horizontal, the node has to return to its starting height of 20
             // without another mouse move.
             DeliverPosted();
             EXPECT_TRUE(Nodes()->Constrained());
             EXPECT_EQ(Paths()[0]->verts[1].Pos(), Point2(80, 20)) << "before any further move";
             driver.Release(At(80, 28), Qt::LeftButton, Qt::ShiftModifier);
         },
         {"(20.0 20.0) (80.0 20.0) (60.0 60.0) | 0:0-1 0:1-2"}, {"Edit Vertices"}, 1},
        {"a move under twice the drag threshold changes nothing",
         [this] {
             driver.Press(At(60, 20));
             driver.Move(At(60, 20) + QPoint(3, 0), Qt::LeftButton);
             driver.Release(At(60, 20) + QPoint(3, 0));
             // The press alone selects the node, so it counts as selected although the 3 pixel
             // move was too short to change the path or record a step.
             EXPECT_EQ(Nodes()->Nodes().size(), 1);
         },
         {"(20.0 20.0) (60.0 20.0) (60.0 60.0) | 0:0-1 0:1-2"}, {}, 1},
        {"a straight segment bent by its middle becomes a curve",
         [this] { DragNode(40, 20, 40, 30); },
         {}, {"Edit Line"}, 1},
        {"Ctrl-click on a segment inserts a node there",
         [this] {
             MoveTo(40, 20);
             ClickAt(40, 20, Qt::ControlModifier);
             EXPECT_EQ(Nodes()->Nodes().size(), 1) << "the new node is selected";
         },
         {"(20.0 20.0) (40.0 20.0) (60.0 20.0) (60.0 60.0) | 0:0-1 0:1-2 0:2-3"}, {"Insert shape vertex"}, 1},
        {"Ctrl-click and drag inserts and moves the new node",
         [this] {
             MoveTo(40, 20);
             // Ctrl is held for the press alone. The press inserts node 1 at (40, 20) and the
             // moves then drag it to (40, 10), which leaves two undo steps with the insertion
             // first.
             driver.Press(At(40, 20), Qt::LeftButton, Qt::ControlModifier);
             driver.Move(At(40, 15), Qt::LeftButton);
             driver.Move(At(40, 10), Qt::LeftButton);
             driver.Release(At(40, 10));
         },
         {"(20.0 20.0) (40.0 10.0) (60.0 20.0) (60.0 60.0) | 0:0-1 0:1-2 0:2-3"},
         {"Insert shape vertex", "Edit Vertices"}, 1},
        {"an end dropped on its path's other end closes it",
         [this] {
             // The joining cases depend on object snapping, which the loop below turns off before
             // each case. Here the drop at (21, 21) is one unit off the first node in x and y,
             // near enough to land on it.
             prefs().SetObjSnapEnabled(true);
             MoveTo(60, 60);
             DragMm(60, 60, 21, 21);
             ASSERT_EQ(Paths().size(), 1);
             EXPECT_TRUE(Paths()[0]->IsClosed()) << Describe(Paths()[0]).toStdString();
         },
         {}, {""}, 1},
        {"an end dropped on an end of another path of the layer joins both",
         [this] {
             prefs().SetObjSnapEnabled(true);
             // The end dropped at (81, 61) snaps to (80, 60) and becomes one node with the end
             // found there, so three nodes and two nodes make a path of four, not five.
             AddOpen({{80, 60}, {100, 60}});
             DragNode(60, 60, 81, 61);
         },
         {"(20.0 20.0) (60.0 20.0) (80.0 60.0) (100.0 60.0) | 0:0-1 0:1-2 0:2-3"}, {""}, 1},
        {"Alt pressed mid-drag widens the snap that joins",
         [this] {
             prefs().SetObjSnapEnabled(true);
             AddOpen({{80, 60}, {100, 60}});
             MoveTo(60, 60);
             driver.Press(At(60, 60));
             // Begins the drag without Alt, so that the modifier first appears on a drag already
             // under way.
             driver.Move(At(70, 60), Qt::LeftButton);
             // 14 px from the other end: beyond the plain snap radius of 10.
             driver.Move(At(80, 60) + QPoint(-14, 0), Qt::LeftButton, Qt::AltModifier);
             driver.Release(At(80, 60) + QPoint(-14, 0), Qt::LeftButton, Qt::AltModifier);
         },
         {"(20.0 20.0) (60.0 20.0) (80.0 60.0) (100.0 60.0) | 0:0-1 0:1-2 0:2-3"}, {""}, 1},
        {"an end dropped on a path of another layer only moves",
         [this] {
             prefs().SetObjSnapEnabled(true);
             // With the other path on layer 1 the two stay separate, yet the snap still acts:
             // dropped at (81, 61), the end lands on (80, 60).
             AddOpen({{80, 60}, {100, 60}}, 1);
             DragNode(60, 60, 81, 61);
         },
         {"(20.0 20.0) (60.0 20.0) (80.0 60.0) | 0:0-1 0:1-2", "(80.0 60.0) (100.0 60.0) | 0:0-1"},
         {"Edit Vertices"}, 1},
        {"two dragged nodes never merge",
         [this] {
             prefs().SetObjSnapEnabled(true);
             AddOpen({{80, 60}, {100, 60}});
             DragMm(55, 65, 65, 15);  // a band around the two right nodes
             EXPECT_EQ(Nodes()->Nodes().size(), 2);
             // Grabbing one of the two selected nodes moves both by the same amount. The snap
             // turns the move of (21, 1) into (20, 0), so (60, 20) goes to (80, 20), and the end
             // comes to lie on the other path's end without joining it.
             DragNode(60, 60, 81, 61);
         },
         {"(20.0 20.0) (80.0 20.0) (80.0 60.0) | 0:0-1 0:1-2", "(80.0 60.0) (100.0 60.0) | 0:0-1"},
         {"Edit Vertices"}, 1},
        {"clicking empty canvas empties the nodes and keeps the shape",
         [this] {
             // Selects a node first, so that the click on empty canvas has something to clear.
             ClickAt(60, 20);
             EXPECT_EQ(Nodes()->Nodes().size(), 1);
             ClickAt(150, 150);
             EXPECT_TRUE(Nodes()->Nodes().isEmpty());
         },
         {"(20.0 20.0) (60.0 20.0) (60.0 60.0) | 0:0-1 0:1-2"}, {}, 1},
        {"Ctrl-click on the only selected shape keeps it selected",
         [this] {
             // A rectangle has no nodes or segments to edit here.
             auto rect = std::make_unique<RectShape>(10.0f, 10.0f, 0.0f);
             rect->Translate(Point2(150, 100));
             rect->layer = GetCutSetting(0, false);
             Shape* r = rect.get();
             state.document->AddShape(std::move(rect), false);
             // The rectangle replaces the polyline as the selection. The expected text still names
             // the polyline alone, because DescribeAll lists paths only.
             Select({r});
             ClickAt(140, 100, Qt::ControlModifier);
             EXPECT_EQ(Selected(), QVector<Shape*>{r});
         },
         {"(20.0 20.0) (60.0 20.0) (60.0 60.0) | 0:0-1 0:1-2"}, {}, 1},
    };
    for (const auto& c : cases) {
        ClearDocument();
        // Snapping is off unless a case turns it on, and the detour through mode 1 enters the tool
        // anew, so that no case depends on the one before it.
        prefs().SetObjSnapEnabled(false);
        host.SetToolMode(1);
        host.SetToolMode(11);
        PathShape* p = AddOpen({{20, 20}, {60, 20}, {60, 60}});
        Select({p});
        const QString before = Describe(p);
        // AddOpen has just noted the base path as well. After clearing, the list holds only the
        // paths that the gesture itself adds.
        added.clear();
        c.gesture();
        if (!c.paths.isEmpty()) {
            EXPECT_EQ(DescribeAll(), c.paths) << c.name;
        }
        EXPECT_EQ(UndoNames(), c.steps) << c.name;
        EXPECT_EQ(Selected().size(), c.selected) << c.name;
        EXPECT_FALSE(AppState::LiveEditActive.load()) << c.name;
        EXPECT_FALSE(Nodes()->HasPendingRecord()) << c.name;
        Paint();
        UndoAll();
        // The paths a gesture adds through AddOpen are not among its expected undo steps, so they
        // outlast UndoAll and are expected behind the base path.
        EXPECT_EQ(DescribeAll(), QStringList{before} + added) << c.name << ": undo gives the paths back";
    }
}

TEST_F(NodeEditTest, ABentSegmentFollowsTheMouseAndOneUndoStraightensIt)
{
    PathShape* p = AddOpen({{20, 20}, {60, 20}, {60, 60}});
    Select({p});
    const QString before = Describe(p);
    driver.Press(At(40, 20));
    driver.Move(At(40, 25), Qt::LeftButton);
    driver.Move(At(40, 30), Qt::LeftButton);
    // Checked before the release: the bend is still in progress, and the live-edit flag has to be
    // up for as long as it is.
    EXPECT_EQ(Nodes()->Mode(), NodeBending);
    EXPECT_TRUE(AppState::LiveEditActive.load());
    driver.Release(At(40, 30));
    ASSERT_EQ(p->prims[0].type, PathPrim::BezierType);
    // The middle of the curve is where the mouse let go (within a pixel).
    const PathVertex& a = p->verts[0];
    const PathVertex& b = p->verts[1];
    // At its middle a cubic curve weighs each end by 1/8 and each handle by 3/8. The ends (20, 20)
    // and (60, 20) contribute (10, 5), so the two handles must add up to about (80, 66.7) for the
    // middle to reach (40, 30). The handles that shape this segment are C0 of its first node and
    // C1 of its second.
    const Point2 mid = (a.Pos() + b.Pos()) * 0.125f + (a.C0() + b.C1()) * 0.375f;
    EXPECT_NEAR(mid.x, 40.0f, 0.6f);
    EXPECT_NEAR(mid.y, 30.0f, 0.6f);
    EXPECT_EQ(UndoNames(), QStringList{"Edit Line"});
    state.undoList->Undo();
    EXPECT_EQ(Describe(p), before);
    EXPECT_EQ(p->prims[0].type, PathPrim::LineType);
}

TEST_F(NodeEditTest, AHandleDragMirrorsTheOppositeHandleOfASmoothNode)
{
    for (const bool smooth : {true, false}) {
        ClearDocument();
        auto path = std::make_unique<PathShape>();
        path->AddVertex(PathVertex{20, 40, 30, 50, 20, 40, 0});
        // The values are the position, the handle c0 towards the next node, the handle c1 towards
        // the previous one, and the smooth flag. Both handles of this node start in line with it,
        // 10 long, at (70, 40) and (50, 40); only the flag differs between the two rounds.
        path->AddVertex(PathVertex{60, 40, 70, 40, 50, 40, quint8(smooth)});
        path->AddVertex(PathVertex{100, 40, 100, 40, 90, 50, 0});
        path->AddPrim(PathPrim::BezierType, 0, 1);
        path->AddPrim(PathPrim::BezierType, 1, 2);
        path->layer = GetCutSetting(0, false);
        PathShape* p = path.get();
        state.document->AddShape(std::move(path), false);
        Select({p});
        DragNode(70, 40, 70, 50);
        const PathVertex& v = p->verts[1];
        // The drop point passes through whole pixels on its way to the path, hence the wide
        // tolerance here.
        EXPECT_NEAR(v.c0x, 70, 0.3) << smooth;
        EXPECT_NEAR(v.c0y, 50, 0.3) << smooth;
        EXPECT_EQ(v.Pos(), Point2(60, 40));
        if (smooth) {
            // On the far side, in line, at its former length of 10.
            const Point2 out = (v.C0() - v.Pos()).Normalized(), in = v.C1() - v.Pos();
            // The dragged handle now points along (0.707, 0.707), so its opposite belongs at about
            // (-7.07, -7.07) from the node. A length of 10 together with a product of -10 with the
            // unit direction is possible only if the two are exactly opposed.
            EXPECT_NEAR(in.Length(), 10.0f, 1e-4);
            EXPECT_NEAR(out.x * in.x + out.y * in.y, -10.0f, 1e-3);
        } else {
            EXPECT_EQ(v.C1(), Point2(50, 40)) << "a corner's other handle stays";
        }
        EXPECT_EQ(UndoNames(), QStringList{"Edit Vertices"});
    }
}

TEST_F(NodeEditTest, AnAnchorAndItsHandleMoveAsOneAndUndoExactly)
{
    auto path = std::make_unique<PathShape>();
    path->AddVertex(PathVertex{20, 40, 30, 50, 20, 40, 0});
    path->AddVertex(PathVertex{60, 40, 60, 40, 50, 40, 0});
    path->AddPrim(PathPrim::BezierType, 0, 1);
    path->layer = GetCutSetting(0, false);
    PathShape* p = path.get();
    state.document->AddShape(std::move(path), true);
    Select({p});
    // A copy of the whole vertex, handles and flag included, since the text from Describe would
    // not show a handle that undo left displaced.
    const PathVertex before = p->verts[0];
    ClickAt(30, 50);                        // the outgoing handle
    ClickAt(20, 40, Qt::ShiftModifier);     // and the node itself
    // The handle and its node are two entries in the selection, although both belong to vertex 0.
    ASSERT_EQ(Nodes()->Nodes().size(), 2);
    DragNode(20, 40, 25, 35);
    const PathVertex& v = p->verts[0];
    EXPECT_EQ(v.Pos(), Point2(25, 35));
    // The drag is (5, -5), which takes the handle from (30, 50) to (35, 45). Moved once for itself
    // and again with its node, it would end at (40, 40).
    EXPECT_EQ(v.C0(), Point2(35, 45)) << "the handle moves with its node, once";
    // This handle was not selected, but it lies on the node and has to travel with it.
    EXPECT_EQ(v.C1(), Point2(25, 35));
    EXPECT_EQ(UndoNames(), QStringList{"Edit Vertices"});
    state.undoList->Undo();
    EXPECT_EQ(p->verts[0], before);
    state.undoList->Redo();
    EXPECT_EQ(p->verts[0].Pos(), Point2(25, 35));
}

TEST_F(NodeEditTest, NodeSelectionByClickShiftAndBand)
{
    PathShape* p = AddOpen({{20, 20}, {60, 20}, {60, 60}});
    Select({p});
    // Gives the vertex indexes in the order the tool holds them. The checks below compare that
    // order too, not just which nodes are selected.
    auto vertices = [this] {
        QList<int> out;
        for (const NodeRef& n : Nodes()->Nodes())
            out << n.vertex;
        return out;
    };
    ClickAt(20, 20);
    ClickAt(60, 20, Qt::ShiftModifier);
    EXPECT_EQ(vertices(), (QList<int>{0, 1}));
    // Shift-click on a selected node keeps it and makes it the last.
    ClickAt(20, 20, Qt::ShiftModifier);
    EXPECT_EQ(vertices(), (QList<int>{1, 0}));
    // A plain click on a selected node keeps the others too.
    ClickAt(60, 20);
    EXPECT_EQ(vertices(), (QList<int>{0, 1}));
    ClickAt(60, 60);
    EXPECT_EQ(vertices(), QList<int>{2});
    // A band replaces, with Shift it adds.
    DragMm(10, 10, 30, 30);
    EXPECT_EQ(vertices(), QList<int>{0});
    // The band spans 50 to 70 in both directions, so it takes in (60, 60) and leaves out (60, 20).
    DragMm(50, 70, 70, 50, Qt::ShiftModifier);
    EXPECT_EQ(vertices(), (QList<int>{0, 2}));
    // Escape empties the node selection first, then leaves the tool.
    EXPECT_TRUE(driver.KeyPress(Qt::Key_Escape));
    EXPECT_TRUE(Nodes()->Nodes().isEmpty());
    EXPECT_EQ(Selected().size(), 1);
    driver.KeyPress(Qt::Key_Escape);
    EXPECT_EQ(host.toolMode, 1);
    EXPECT_TRUE(UndoNames().isEmpty());
}

TEST_F(NodeEditTest, ADragEndedFromOutsideIsTakenBack)
{
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"a tool switch", [this] { host.SetToolMode(1); }},
        {"a project closed", [this] {
             // The window cancels the tool's action, then frees the shapes.
             canvas->CancelToolAction();
             // The shapes are freed here, so p must not be read after the case has run; the checks
             // below go through the document instead.
             ClearDocument();
         }},
        {"the undo list's finish event", [this] { canvas->CancelToolAction(); }},
    };
    for (const auto& c : cases) {
        ClearDocument();
        // Needed in every round, because the tool switch case leaves mode 1 behind.
        host.SetToolMode(11);
        PathShape* p = AddOpen({{20, 20}, {60, 20}, {60, 60}});
        Select({p});
        const QStringList before = DescribeAll();
        driver.Press(At(60, 20));
        driver.Move(At(70, 25), Qt::LeftButton);
        driver.Move(At(80, 30), Qt::LeftButton);
        // Without a live edit at this point the case would show nothing about taking one back.
        ASSERT_TRUE(AppState::LiveEditActive.load()) << c.name;
        c.end();
        EXPECT_FALSE(AppState::LiveEditActive.load()) << c.name;
        // The count is zero only after the closed project, where no path is left to compare.
        if (ShapeCount()) {
            EXPECT_EQ(DescribeAll(), before) << c.name << ": the edit is taken back";
        }
        // The rest of the gesture changes nothing and records nothing.
        driver.Move(At(90, 35), Qt::LeftButton);
        // The button of the cancelled drag comes up only now. This late release must not complete
        // the edit that was already taken back.
        driver.Release(At(90, 35));
        Paint();
        if (ShapeCount()) {
            EXPECT_EQ(DescribeAll(), before) << c.name;
        }
        EXPECT_TRUE(UndoNames().isEmpty()) << c.name;
        EXPECT_EQ(Selected().size(), ShapeCount() ? 1 : 0) << c.name;
    }
}

TEST_F(NodeEditTest, NodesOfChangedOrRemovedPathsAreDropped)
{
    const struct {
        const char* name;
        std::function<void(PathShape*)> change;
        int nodesLeft;
    } cases[] = {
        {"the path deleted and its record gone",
         [this](PathShape* p) {
             state.undoList->Push(std::make_unique<UndoDeleteShapes>(QVector<Shape*>{p}, false));
             host.selection.Clear();  // no selection event follows
             state.undoList->Clear();
         },
         0},
        {"a project replaced without events",
         [this](PathShape*) {
             host.selection.Clear();
             // The head of the list is read again each time: RemoveShape hands over ownership, the
             // result is dropped at once, and the shape is gone together with its link to the
             // next.
             while (Shape* s = state.document->GetFirstShape())
                 (void)state.document->RemoveShape(s, false);
         },
         0},
        {"an inserted vertex undone",
         [this](PathShape*) {
             // The insertion makes (40, 20) node 1 and moves (60, 60) from index 2 to 3. Once
             // undone, the path has nodes 0 to 2 again, so the selected index lies past the end
             // although the path itself is still in the document.
             MoveTo(40, 20);
             ClickAt(40, 20, Qt::ControlModifier);
             // The last vertex, numbered 3 while the inserted one is there.
             ClickAt(60, 60);
             ASSERT_EQ(Nodes()->Nodes().size(), 1);
             ASSERT_EQ(Nodes()->Nodes()[0].vertex, 3);
             state.undoList->Undo();
         },
         0},
        {"the path still there",
         [](PathShape*) {},
         3},
    };
    for (const auto& c : cases) {
        ClearDocument();
        host.SetToolMode(11);
        PathShape* p = AddOpen({{20, 20}, {60, 20}, {60, 60}});
        Select({p});
        // The band covers all three nodes, so every case starts with three references that its
        // change may invalidate.
        DragMm(10, 10, 70, 70);
        ASSERT_EQ(Nodes()->Nodes().size(), 3) << c.name;
        c.change(p);
        // Painting, hovering, a refresh, a press and a drag must only see
        // what is still there.
        Paint();
        MoveTo(60, 20);
        canvas->ToolRefresh();
        // The untouched path keeps its three nodes, which shows that a refresh drops references
        // for a reason and does not simply empty the selection.
        EXPECT_EQ(Nodes()->Nodes().size(), c.nodesLeft) << c.name;
        DragMm(60, 20, 70, 30);
        Paint();
    }
}

TEST_F(NodeEditTest, EndMarkersFollowTheNodeCursorSize)
{
    // The start node of an open path is a square of half-size L - 1 with a
    // black outline; L is 5 at size 0 and 11 at size 3.
    prefs().NodeCursorSize = 3;
    // The tool is entered again after the preference is set, so it starts out with size 3.
    host.SetToolMode(1);
    host.SetToolMode(11);
    PathShape* p = AddOpen({{100, 100}, {200, 100}});
    Select({p});
    QImage image(canvas->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    canvas->render(&image);
    const QPoint c = At(100, 100);
    auto dark = [&image](const QPoint& at) { return qGray(image.pixel(at)) < 80; };
    // Size 3 gives L = 11 and so a half-size of 10; one pixel either way is allowed for rounding.
    // The segment leaves the node to the right, so it cannot be what is dark on the left.
    EXPECT_TRUE(dark(c + QPoint(-9, 0)) || dark(c + QPoint(-10, 0)) || dark(c + QPoint(-11, 0)))
        << "the outline 10 px left of the node";
    // Limits the marker from outside: one that reached 13 or 14 pixels would be dark here.
    EXPECT_FALSE(dark(c + QPoint(-13, 0)) || dark(c + QPoint(-14, 0)));
    EXPECT_FALSE(dark(c + QPoint(-5, 0))) << "inside: the green fill";
    EXPECT_EQ(Nodes()->NodeHalfSize(), 7);
}

}  // namespace
