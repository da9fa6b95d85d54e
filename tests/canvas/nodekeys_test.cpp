// The node edit tool's single keys: which command acts at which distance
// from a vertex or segment, what it leaves, its undo step, and one undo
// giving back the paths as they were; the ends of paths extended to the
// nearest outline; the arrow-key nudge of selected nodes.
#include "pathtoolsfixture.h"

#include "canvas/nodeedittool.h"

#include <cmath>
#include <functional>

// Checks the single-key commands of the node edit tool at exact pointer positions. Each test
// builds and selects paths, hovers over a point, because the commands act on what lies under the
// pointer unless nodes are selected, and then sends the key through the driver. The outcome is
// read as path text, undo step names and, for curves and extensions, vertex values. Mode 11 is set
// once for each test, and nothing here leaves it, so Nodes() stays usable throughout.
class NodeKeysTest : public PathToolsFixture
{
protected:
    void SetUp() override { host.SetToolMode(11); }
    NodeEditTool* Nodes() const { return dynamic_cast<NodeEditTool*>(canvas->Tool()); }
    void Hover(const QPoint& px) { driver.Move(px); }
};

struct NodeKeyCase {
    const char* name;
    std::function<void()> setup;  // builds and selects the paths
    // Called after setup, with the result passed on as a pixel position of the canvas.
    std::function<QPoint()> hover;
    int key;
    QStringList paths;
    QStringList steps;
};

TEST_F(NodeKeysTest, KeysAtTheHoverPointEditAndUndo)
{
    auto polyline = [this] {
        PathShape* p = AddPath({{20, 20}, {60, 20}, {60, 60}});
        SelectOnly({p});
    };
    // Four corners but three segments: no closing flag is passed, so the left side stays open.
    // That is why deleting the middle segment at x = 60 leaves two separate paths.
    auto square = [this] {
        PathShape* p = AddPath({{20, 20}, {60, 20}, {60, 60}, {20, 60}});
        SelectOnly({p});
    };
    auto line = [this] {
        PathShape* p = AddPath({{20, 20}, {60, 20}});
        SelectOnly({p});
    };
    const QString before3 = "(20.0 20.0) (60.0 20.0) (60.0 60.0) | 0:0-1 0:1-2";
    const NodeKeyCase cases[] = {
        {"B 5 px from the middle vertex splits the open path", polyline,
         [this] { return Off(60, 20, 5, 0); }, Qt::Key_B,
         {"(60.0 20.0) (60.0 60.0) | 0:0-1", "(20.0 20.0) (60.0 20.0) | 0:0-1"}, {"Break Shape"}},
        {"B on the first vertex of an open path does nothing", polyline,
         [this] { return At(20, 20); }, Qt::Key_B, {before3}, {}},
        {"B on the last vertex of an open path does nothing", polyline,
         [this] { return At(60, 60); }, Qt::Key_B, {before3}, {}},
        {"C 5 px from a smooth vertex leaves it smooth",
         [this] {
             PathShape* p = AddPath({{20, 20}, {60, 20}, {60, 60}});
             // The vertex is made smooth before the path is selected, so the flag belongs to the
             // starting state and not to an undo step. The text marks it with an "s" behind the
             // coordinates.
             p->verts.Edit()[1].sm = 1;
             SelectOnly({p});
         },
         [this] { return Off(60, 20, 5, 0); }, Qt::Key_C,
         {"(20.0 20.0) (60.0 20.0 s) (60.0 60.0) | 0:0-1 0:1-2"}, {}},
        {"C 3 px from a smooth vertex makes it a corner",
         [this] {
             PathShape* p = AddPath({{20, 20}, {60, 20}, {60, 60}});
             p->verts.Edit()[1].sm = 1;
             SelectOnly({p});
         },
         [this] { return Off(60, 20, 3, 0); }, Qt::Key_C, {before3}, {"Edit Vertices"}},
        {"D 5 px from the middle vertex deletes it", polyline,
         [this] { return Off(60, 20, 5, 0); }, Qt::Key_D,
         {"(20.0 20.0) (60.0 60.0) | 0:0-1"}, {"Delete Vertex"}},
        {"D on a node of a single line takes the whole path in the same step", line,
         [this] { return At(60, 20); }, Qt::Key_D, {}, {"Delete Vertex"}},
        {"D over a middle segment leaves two paths", square,
         [this] { return At(60, 40); }, Qt::Key_D,
         {"(20.0 20.0) (60.0 20.0) | 0:0-1", "(60.0 60.0) (20.0 60.0) | 0:0-1"}, {"Delete line"}},
        {"D over the single segment deletes the path", line,
         [this] { return At(40, 20); }, Qt::Key_D, {}, {"Delete selection"}},
        {"E 5 px from an end with nothing ahead changes nothing", polyline,
         [this] { return Off(60, 60, 0, -5); }, Qt::Key_E, {before3}, {}},
        {"S 5 px from the middle vertex smooths it", polyline,
         [this] { return Off(60, 20, 5, 0); }, Qt::Key_S,
         {"(20.0 20.0) (60.0 20.0 s) (60.0 60.0) | 1:0-1 1:1-2"}, {"Smooth Point"}},
        {"S over a straight segment makes it a curve", polyline,
         [this] { return At(40, 20); }, Qt::Key_S,
         {"(20.0 20.0) (60.0 20.0) (60.0 60.0) | 1:0-1 0:1-2"}, {"Smooth Line"}},
        {"M inserts a vertex at the middle of the segment", line,
         [this] { return At(30, 20); }, Qt::Key_M,
         {"(20.0 20.0) (40.0 20.0) (60.0 20.0) | 0:0-1 0:1-2"}, {"Insert shape vertex"}},
        {"I 5 px off the segment inserts nothing", line,
         [this] { return Off(30, 20, 0, 5); }, Qt::Key_I, {"(20.0 20.0) (60.0 20.0) | 0:0-1"}, {}},
        {"T trims the piece between two crossing lines",
         [this] {
             // The other lines cross this one at x = 40 and x = 60, and the pointer at x = 50
             // picks the piece between them. What remains is 20 to 40 and 60 to 80, listed behind
             // the two crossing lines, which are left as they were.
             PathShape* p = AddPath({{20, 20}, {80, 20}});
             AddPath({{40, 10}, {40, 30}});
             AddPath({{60, 10}, {60, 30}});
             SelectOnly({p});
         },
         [this] { return At(50, 20); }, Qt::Key_T,
         {"(40.0 10.0) (40.0 30.0) | 0:0-1", "(60.0 10.0) (60.0 30.0) | 0:0-1", "(20.0 20.0) (40.0 20.0) | 0:0-1",
          "(60.0 20.0) (80.0 20.0) | 0:0-1"},
         {"Trim Path"}},
    };
    for (const NodeKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDocument();
        c.setup();
        const QStringList before = DescribeAll();
        Hover(c.hover());
        // The key counts as handled even in the cases where it changes nothing and records no
        // step.
        EXPECT_TRUE(driver.KeyPress(c.key)) << "the key is consumed";
        EXPECT_EQ(DescribeAll(), c.paths);
        EXPECT_EQ(UndoNames(), c.steps);
        UndoAll();
        // The comparison covers the order of the paths as well, so undo has to put a split or
        // deleted path back at its old place in the document.
        EXPECT_EQ(DescribeAll(), before);
    }
}

TEST_F(NodeKeysTest, SmoothGivesHandlesAlongTheLineAndCornerAtAnEnd)
{
    PathShape* p = AddPath({{0, 0}, {10, 0}, {20, 0}});
    SelectOnly({p});
    Hover(At(10, 0));
    driver.KeyPress(Qt::Key_S);
    // The neighbours are 10 away on either side and each handle is 3.5 long, so they lie at 10 -
    // 3.5 = 6.5 and 10 + 3.5 = 13.5 along the line.
    EXPECT_NEAR(p->verts[1].c1x, 6.5f, 1e-4);
    EXPECT_NEAR(p->verts[1].c0x, 13.5f, 1e-4);
    EXPECT_NEAR(p->verts[1].c0y, 0.0f, 1e-4);
    EXPECT_TRUE(p->verts[1].sm);
    // The end of an open path stays a corner with one new handle.
    Hover(At(20, 0));
    driver.KeyPress(Qt::Key_S);
    EXPECT_NEAR(p->verts[2].c1x, 20.0f - 3.5f, 1e-4);
    EXPECT_FALSE(p->verts[2].sm);
}

TEST_F(NodeKeysTest, ExtendReachesTheNearestOutline)
{
    // A polyline whose last segment points at a rectangle 5 mm away.
    PathShape* p = AddPath({{10, 50}, {30, 40}, {50, 40}});
    // The closed outline has its left side at x = 55. The last segment runs level at y = 40, so
    // its end at x = 50 meets that side at (55, 40).
    AddPath({{55, 20}, {85, 20}, {85, 60}, {55, 60}}, true);
    SelectOnly({p});
    Hover(At(50, 40));
    EXPECT_TRUE(driver.KeyPress(Qt::Key_E));
    EXPECT_NEAR(p->verts[2].x, 55.0f, 1e-3);
    EXPECT_NEAR(p->verts[2].y, 40.0f, 1e-3);
    EXPECT_EQ(UndoNames(), QStringList{"Extend Path"});
    state.undoList->Undo();
    EXPECT_NEAR(p->verts[2].x, 50.0f, 1e-4);

    // A single curve between two lines, E over its middle: both ends reach
    // the lines in one step, on the copy that replaced the path.
    ClearDocument();
    auto curve = std::make_unique<PathShape>();
    // The segment runs from this node's c0 at (45, 42) to the next node's c1 at (55, 42). The
    // other handle of each node belongs to no segment here.
    curve->AddVertex(PathVertex{40, 40, 45, 42, 1, 0, 0});
    curve->AddVertex(PathVertex{60, 40, 1, 0, 55, 42, 0});
    curve->AddPrim(PathPrim::BezierType, 0, 1);
    curve->layer = GetCutSetting(0, false);
    PathShape* c = curve.get();
    state.document->AddShape(std::move(curve), true);
    AddPath({{20, 0}, {20, 80}});
    AddPath({{80, 0}, {80, 80}});
    SelectOnly({c});
    // This is the middle of the curve: the ends at height 40 weigh a quarter together and the
    // handles at 42 three quarters, which gives 10 + 31.5 = 41.5.
    Hover(At(50, 41.5f));
    EXPECT_TRUE(driver.KeyPress(Qt::Key_E));
    EXPECT_EQ(UndoNames(), QStringList{"Extend Path"});
    // The command puts a new path in place of the old one, so c may only be compared as a pointer
    // here and not read. UndoAll at the end brings back this very object.
    ASSERT_FALSE(state.document->ContainsShape(c));
    // The replacement is recognised by its three prims, the curve and the piece added at each end;
    // the two straight lines have one prim each.
    PathShape* extended = nullptr;
    for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
        if (s->GetType() == ShapeType::Path && static_cast<PathShape*>(s)->prims.Size() == 3)
            extended = static_cast<PathShape*>(s);
    ASSERT_NE(extended, nullptr) << DescribeAll().join("; ").toStdString();
    const Rect2 b = extended->GetBounds();
    EXPECT_NEAR(b.x, 20.0f, 0.01f);
    EXPECT_NEAR(b.x + b.w, 80.0f, 0.01f);
    // The selection has to pass to the replacement, since the path that was selected has left the
    // document.
    EXPECT_TRUE(extended->selected);
    UndoAll();
    EXPECT_TRUE(state.document->ContainsShape(c));
}

TEST_F(NodeKeysTest, ArrowsNudgeSelectedNodesTheWayTheArrowPoints)
{
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "X reversed" : "X normal");
        ClearDocument();
        prefs().MirrorX = mirrored;
        // The changed preference has to be brought into the view before anything is placed,
        // because At and the mouse positions depend on it.
        canvas->UpdateViewTransform();
        prefs().ControlMoveIncrement = 1.0f;
        PathShape* p = AddPath({{20, 20}, {60, 20}});
        SelectOnly({p});
        // No node selected: the arrows change nothing, not even the shapes.
        Hover(At(40, 40));
        // The arrow is consumed although there is nothing to nudge, so it does not fall through to
        // a command that would move the selected shape.
        EXPECT_TRUE(driver.KeyPress(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier));
        EXPECT_TRUE(UndoNames().isEmpty());
        // Pick the node at (60, 20), then nudge it.
        Click(At(60, 20));
        ASSERT_EQ(Nodes()->Nodes().size(), 1);
        const float x0 = p->verts[1].x;
        EXPECT_TRUE(driver.KeyPress(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier));
        // With Ctrl and Shift the step is a tenth of the Ctrl increment of 1. Only its size is
        // compared, because the sign in world coordinates turns round when X is reversed.
        EXPECT_NEAR(std::fabs(p->verts[1].x - x0), 0.1f, 1e-4);
        // On screen the node went right.
        canvas->UpdateViewTransform();
        // Both positions are converted with the same view, so a larger widget x means further
        // right on the screen in either round.
        const QPointF moved = canvas->WorldToWidget(QPointF(p->verts[1].x, p->verts[1].y));
        EXPECT_GT(moved.x(), canvas->WorldToWidget(QPointF(x0, p->verts[1].y)).x());
        EXPECT_EQ(UndoNames(), QStringList{"Edit Vertices"});
        // Set back so that the reversed axis does not reach whatever reads the preferences next.
        prefs().MirrorX = false;
    }
}

TEST_F(NodeKeysTest, SelectedNodesDeletedTogetherAndOtherKeysLeftToTheCanvas)
{
    PathShape* p = AddPath({{20, 20}, {40, 20}, {60, 20}, {80, 20}});
    SelectOnly({p});
    // A rubber band over the two inner nodes.
    DragMm(35, 10, 65, 30);
    ASSERT_EQ(Nodes()->Nodes().size(), 2);
    // The pointer is moved well away from the path, so the key can only act on the two selected
    // nodes and not on a vertex or segment beneath it.
    Hover(At(100, 100));
    EXPECT_TRUE(driver.KeyPress(Qt::Key_D));
    // The outer nodes stay and are joined by one new line in place of the three segments, all
    // within a single undo step.
    EXPECT_EQ(DescribeAll(), QStringList{"(20.0 20.0) (80.0 20.0) | 0:0-1"});
    EXPECT_EQ(UndoNames().size(), 1);
    EXPECT_TRUE(Nodes()->Nodes().isEmpty());
    UndoAll();
    EXPECT_EQ(DescribeAll(), QStringList{"(20.0 20.0) (40.0 20.0) (60.0 20.0) (80.0 20.0) | 0:0-1 0:1-2 0:2-3"});
    // Keys that are no command reach the canvas.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
    // The tool is called directly, because its false return is what passes the key on; through the
    // driver the answer could come from the canvas.
    EXPECT_FALSE(Nodes()->KeyPress(&other));
}
