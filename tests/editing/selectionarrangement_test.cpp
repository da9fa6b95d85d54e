// The arrangement commands on a real document, selection and undo list:
// which shapes move and by how much (selection order, locks, held keys),
// what the undo step is called, that undo gives the document back byte for
// byte and redo the result again; the head moves through a recording head.
#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>
#include <memory>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "editing/selectionarrangement.h"
#include "foundation/appstate.h"
#include "undo/testselection.h"
#include "undo/undolist.h"

namespace {

// Runs arrangement commands on small scenes of boxes and compares positions, undo steps and
// serialized bytes with values worked out by hand. A Scene owns the document, undo list and
// selection for one case; Select sets locks and selection order, and Arrange then builds the
// command object from that state. Tables hold the cases, and each row gets a new Scene so that no
// row affects the next. Bytes is taken before and after a command, which lets undo and redo be
// judged on the whole document, not just on bounds. Head moves go to callbacks that the tests
// supply through the settings.
struct Box
{
    float x, y, w, h;
};

class Scene
{
public:
    explicit Scene(const QVector<Box>& boxes)
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.selection = &selection;
        // Index i in shapes is box i, whatever order a test selects in later. Expected results are
        // looked up by the same index.
        for (const Box& b : boxes)
            shapes.append(AddPath(b));
    }
    ~Scene()
    {
        // The undo records go while the document and the selection still exist. The selection is
        // declared after state and dies before it, so its address is taken out as well.
        state.undoList.reset();
        state.selection = nullptr;
    }

    // Builds the box as a closed path of four sides, (i + 1) % 4 joining corner 3 back to corner
    // 0. The path's bounds equal b; a width of 0 gives the flat shape that one of the scaling rows
    // uses as its reference.
    Shape* AddPath(const Box& b)
    {
        auto path = std::make_unique<PathShape>();
        for (const Point2& p : {Point2(b.x, b.y), Point2(b.x + b.w, b.y), Point2(b.x + b.w, b.y + b.h),
                                Point2(b.x, b.y + b.h)})
            path->AddVertex(PathVertex::Line(p));
        for (int i = 0; i < 4; ++i)
            path->AddPrim(0, i, (i + 1) % 4);
        Shape* raw = path.get();
        state.document->AddShape(std::move(path), false);
        return raw;
    }

    // The sequence in order becomes the selection order, which decides the reference shape in many
    // commands. Locks are only ever added here: a shape locked by one call stays locked in the
    // next unless the test clears it.
    void Select(const QVector<int>& order, const QVector<int>& locked = {})
    {
        for (int i : locked)
            shapes[i]->locked = 1;
        QVector<Shape*> list;
        for (int i : order)
            list.append(shapes[i]);
        selection.SetSelection(list);
    }

    // A page width of 0 stands for a page left unset, and then both sides are replaced, giving 400
    // by 300. Expected page positions follow from that: A and B together span 40 by 15, so
    // centring them on (200, 150) moves both by (180, 142.5).
    SelectionArrangement Arrange(SelectionArrangement::Settings settings = {})
    {
        if (settings.pageWidth == 0.0f) {
            settings.pageWidth = 400.0f;
            settings.pageHeight = 300.0f;
        }
        return SelectionArrangement(selection.list, *state.undoList, settings);
    }

    // Writes the top-level shapes in document order, so a changed order shows up as well as a
    // changed shape.
    QByteArray Bytes() const
    {
        QVector<Shape*> top;
        for (Shape* s = state.document->GetFirstShape(); s; s = s->Next())
            top.append(s);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(state.document->WriteShapes(&buffer, top));
        return buffer.data();
    }

    AppState state;
    TestSelection selection;
    QVector<Shape*> shapes;
};

void ExpectBounds(Shape* s, const Box& b, const std::string& what)
{
    const Rect2 r = s->GetBounds();
    EXPECT_NEAR(r.x, b.x, 1e-4) << what;
    EXPECT_NEAR(r.y, b.y, 1e-4) << what;
    EXPECT_NEAR(r.w, b.w, 1e-4) << what;
    EXPECT_NEAR(r.h, b.h, 1e-4) << what;
}

using Command = std::function<void(SelectionArrangement&)>;

// One row of the command table. order and locked hold indices into boxes, and expected follows the
// numbering of boxes too, not the selection order.
struct Case
{
    const char* what;
    QVector<Box> boxes;
    QVector<int> order;
    QVector<int> locked;
    Qt::KeyboardModifiers modifiers;
    Command command;
    QVector<Box> expected;  // every shape's bounds afterwards
    const char* undoName;   // empty: no undo step
};

// Centres are A (5, 5), B (30, 10), C (52.5, 25) and D (75, 10); right edges are 10, 40, 55 and
// 80. Many expected values derive from these, so changing a box means working those rows out
// again.
const Box A{0, 0, 10, 10}, B{20, 5, 20, 10}, C{50, 10, 5, 30}, D{70, 0, 10, 20};

TEST(SelectionArrangementTest, CommandsMoveTheRightShapesInOneUndoStep)
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Aligning high edges to C at 55 puts A at 55 - 10 = 45 and B at 55 - 20 = 35. Scaling keeps
    // the centre: with Shift, C grows from 5 to 20 wide, factor 4, so 30 high becomes 120 and y =
    // 25 - 60 = -35. Distributing centres puts B midway between 5 and 52.5, at 28.75, so x =
    // 18.75. Spaced over an extent of 0 to 70, widths 10, 40 and 5 leave 15, two gaps of 7.5, so
    // the middle starts at 17.5.
    const Case cases[] = {
        {"align lefts to the last selected", {A, B, C}, {0, 1, 2}, {}, none,
         [](SelectionArrangement& a) { a.AlignHorizontal(0, "lefts"); },
         {{50, 0, 10, 10}, {50, 5, 20, 10}, C}, "Align lefts"},
        {"align high edges", {A, B, C}, {0, 1, 2}, {}, none,
         [](SelectionArrangement& a) { a.AlignHorizontal(2, "lefts"); },
         {{45, 0, 10, 10}, {35, 5, 20, 10}, C}, "Align lefts"},
        {"the one locked shape is the reference", {A, B, C}, {0, 1, 2}, {0}, none,
         [](SelectionArrangement& a) { a.AlignHorizontal(0, "lefts"); },
         {A, {0, 5, 20, 10}, {0, 10, 5, 30}}, "Align lefts"},
        {"two locked: the last unlocked is the reference", {A, B, C, D}, {0, 1, 2, 3}, {0, 1}, none,
         [](SelectionArrangement& a) { a.AlignHorizontal(0, "lefts"); },
         {A, B, {70, 10, 5, 30}, D}, "Align lefts"},
        {"x centres", {A, B}, {0, 1}, {}, none, [](SelectionArrangement& a) { a.AlignHorizontal(1, "vertical centers"); },
         {{25, 0, 10, 10}, B}, "Align vertical centers"},
        {"two shapes vertically: one move", {A, B}, {0, 1}, {}, none,
         [](SelectionArrangement& a) { a.AlignVertical(0, "bottoms"); }, {{0, 5, 10, 10}, B}, "Move selection"},
        {"already aligned vertically: nothing", {A, D}, {0, 1}, {}, none,
         [](SelectionArrangement& a) { a.AlignVertical(0, "bottoms"); }, {A, D}, ""},
        {"one shape: nothing", {A, B}, {0}, {}, none, [](SelectionArrangement& a) { a.AlignHorizontal(0, "lefts"); },
         {A, B}, ""},
        {"centres", {A, B}, {0, 1}, {}, none, [](SelectionArrangement& a) { a.AlignCenters(); },
         {{25, 5, 10, 10}, B}, "Align centers"},
        {"same width", {A, B}, {0, 1}, {}, none, [](SelectionArrangement& a) { a.MakeSameWidth(); },
         {{-5, 0, 20, 10}, B}, "Scale Selection"},
        {"same width with Shift", {A, B, C}, {0, 2, 1}, {}, Qt::ShiftModifier,
         [](SelectionArrangement& a) { a.MakeSameWidth(); },
         {{-5, -5, 20, 20}, B, {42.5f, -35, 20, 120}}, "Make same width"},
        {"same height, one already as high", {A, D, B}, {0, 1, 2}, {}, none,
         [](SelectionArrangement& a) { a.MakeSameHeight(); }, {A, {70, 5, 10, 10}, B}, "Scale Selection"},
        {"same width as a flat reference: nothing", {A, B, {60, 0, 0, 10}}, {0, 1, 2}, {}, none,
         [](SelectionArrangement& a) { a.MakeSameWidth(); }, {A, B, {60, 0, 0, 10}}, ""},
        {"distribute on centres: only the middle moves", {A, B, C}, {2, 0, 1}, {}, none,
         [](SelectionArrangement& a) { a.Distribute(0, 0); }, {A, {18.75f, 5, 20, 10}, C}, "Set selection positions"},
        {"distribute two: nothing", {A, B}, {0, 1}, {}, none, [](SelectionArrangement& a) { a.Distribute(0, 0); },
         {A, B}, ""},
        {"distribute spaced over the whole extent", {A, {30, 0, 40, 10}, {50, 0, 5, 10}}, {0, 1, 2}, {}, none,
         [](SelectionArrangement& a) { a.Distribute(1, 0); }, {A, {17.5f, 0, 40, 10}, {50, 0, 5, 10}},
         "Set selection positions"},
        {"equal keys keep selection order", {{0, 0, 2, 2}, {0, 10, 2, 2}, {0, 10, 2, 2}, {0, 30, 2, 2}},
         {0, 2, 1, 3}, {}, none, [](SelectionArrangement& a) { a.Distribute(0, 1); },
         {{0, 0, 2, 2}, {0, 20, 2, 2}, {0, 10, 2, 2}, {0, 30, 2, 2}}, "Set selection positions"},
        {"a locked first shape sorted into the middle moves", {{0, 30, 2, 2}, {0, 0, 2, 2}, {0, 40, 2, 2}},
         {0, 1, 2}, {0}, none, [](SelectionArrangement& a) { a.Distribute(0, 1); },
         {{0, 20, 2, 2}, {0, 0, 2, 2}, {0, 40, 2, 2}}, "Set selection positions"},
        {"move together towards the last", {A, B, C}, {0, 1, 2}, {}, none,
         [](SelectionArrangement& a) { a.MoveTogether('h'); }, {{20, 0, 10, 10}, {30, 5, 20, 10}, C},
         "Move together horizontally"},
        {"move together vertically, after the reference", {A, {0, 50, 4, 4}, {0, 20, 4, 6}}, {2, 1, 0}, {}, none,
         [](SelectionArrangement& a) { a.MoveTogether('v'); }, {A, {0, 16, 4, 4}, {0, 10, 4, 6}},
         "Move together vertically"},
        {"coincident centres split by index, a locked reference too",
         {{49, 49, 2, 2}, {48, 48, 4, 4}, {47, 47, 6, 6}, {46, 46, 8, 8}}, {0, 1, 2, 3}, {3}, none,
         [](SelectionArrangement& a) { a.MoveTogether('h'); },
         {{44, 49, 2, 2}, {40, 48, 4, 4}, {47, 47, 6, 6}, {54, 46, 8, 8}}, "Move together horizontally"},
        {"to the page centre", {A, B}, {0, 1}, {}, none, [](SelectionArrangement& a) { a.MoveToAnchor(0, 0, false); },
         {{180, 142.5f, 10, 10}, {200, 147.5f, 20, 10}}, "Move selection"},
        {"to the upper left, a locked shape stays", {A, B}, {0, 1}, {1}, none,
         [](SelectionArrangement& a) { a.MoveToAnchor(-1, 1, false); }, {{0, 285, 10, 10}, B}, "Move selection"},
        {"to the right edge: y alone", {A, B}, {0, 1}, {}, none,
         [](SelectionArrangement& a) { a.MoveToEdge(1, 0, false); }, {{360, 0, 10, 10}, {380, 5, 20, 10}},
         "Move selection"},
        {"Ctrl moves the head, not the shapes", {A, B}, {0, 1}, {}, Qt::ControlModifier,
         [](SelectionArrangement& a) { a.MoveToEdge(1, 0, false); }, {A, B}, ""},
    };
    for (const Case& c : cases) {
        Scene scene(c.boxes);
        scene.Select(c.order, c.locked);
        // Taken after Select, which may lock shapes; bytes from before that call could differ for
        // this reason alone.
        const QByteArray before = scene.Bytes();
        SelectionArrangement::Settings settings;
        // Held keys reach the command through the settings, so the rows do not depend on the real
        // keyboard.
        settings.modifiers = c.modifiers;
        SelectionArrangement arrange = scene.Arrange(settings);
        c.command(arrange);
        for (int i = 0; i < c.expected.size(); ++i)
            ExpectBounds(scene.shapes[i], c.expected[i], std::string(c.what) + " shape " + std::to_string(i));
        UndoList& undo = *scene.state.undoList;
        // An empty name means that the command must leave no trace: no step and identical bytes.
        // There is then nothing to undo, so the rest of the loop is skipped. The Ctrl row ends
        // here too, with no head callbacks set.
        if (QString(c.undoName).isEmpty()) {
            EXPECT_EQ(undo.GetUndoCount(), 0) << c.what;
            EXPECT_EQ(scene.Bytes(), before) << c.what;
            continue;
        }
        ASSERT_EQ(undo.GetUndoCount(), 1) << c.what;
        // The name depends on the command and on how many shapes change. Scaling a single shape
        // reads "Scale Selection", while two shapes read "Make same width"; aligning two shapes
        // vertically reads "Move selection", but horizontally it keeps the align label.
        EXPECT_EQ(undo.GetUndoName(), c.undoName) << c.what;
        // Kept before Undo, as redo has to reproduce exactly this state.
        const QByteArray after = scene.Bytes();
        undo.Undo();
        EXPECT_EQ(scene.Bytes(), before) << c.what << ": undo";
        undo.Redo();
        EXPECT_EQ(scene.Bytes(), after) << c.what << ": redo";
    }
}

TEST(SelectionArrangementTest, ListsAndReference)
{
    Scene scene({A, B, C, D});
    // Locked first and last take part in the lists that ask for them.
    scene.Select({0, 1, 2, 3}, {0, 3});
    SelectionArrangement a = scene.Arrange();
    const QVector<Shape*>& s = scene.shapes;
    EXPECT_EQ(a.GetUnlockedShapes(), (QVector<Shape*>{s[1], s[2]}));
    EXPECT_EQ(a.GetUnlockedShapesWithEnds(true, true), (QVector<Shape*>{s[0], s[1], s[2], s[3]}));
    EXPECT_EQ(a.GetUnlockedShapesWithEnds(false, true), (QVector<Shape*>{s[1], s[2], s[3]}));
    // With two locked shapes neither serves as the reference, so both drop out and the list equals
    // the plain unlocked one.
    EXPECT_EQ(a.GetUnlockedShapesAndReference(), (QVector<Shape*>{s[1], s[2]}));
    scene.shapes[0]->locked = 0;
    // Now shape 3 is the one locked shape and joins the list as the reference. The same object
    // gives the new answer, so locks are read at each call and not fixed at construction.
    EXPECT_EQ(a.GetUnlockedShapesAndReference(), (QVector<Shape*>{s[0], s[1], s[2], s[3]}));
    // A locked last shape alone is no list of two.
    scene.Select({3});
    // Shape 3 is still locked from the first Select. A locked end is added to other shapes but
    // does not make a list by itself.
    EXPECT_TRUE(scene.Arrange().GetUnlockedShapesWithEnds(false, true).isEmpty());
}

TEST(SelectionArrangementTest, HeadMovesTakeTheirTargetsFromTheSelection)
{
    struct HeadCase
    {
        const char* what;
        bool mirrorX;
        bool answers;  // the head position can be read
        std::function<void(SelectionArrangement&)> command;
        Point2 target;
    };
    // Selection bounds (0, 0)-(40, 15); the head stands at (7, 9).
    const HeadCase cases[] = {
        {"centre", false, true, [](SelectionArrangement& a) { a.MoveToAnchor(0, 0, true); }, {20, 7.5f}},
        {"upper left", false, true, [](SelectionArrangement& a) { a.MoveToAnchor(-1, 1, true); }, {0, 15}},
        {"upper left, X mirrored", true, true, [](SelectionArrangement& a) { a.MoveToAnchor(-1, 1, true); },
         {40, 15}},
        {"left keeps the head's y", false, true, [](SelectionArrangement& a) { a.MoveToEdge(-1, 0, true); }, {0, 9}},
        {"top keeps the head's x", false, true, [](SelectionArrangement& a) { a.MoveToEdge(0, 1, true); }, {7, 15}},
        {"top without an answer", false, false, [](SelectionArrangement& a) { a.MoveToEdge(0, 1, true); },
         {20, 15}},
    };
    for (const HeadCase& c : cases) {
        Scene scene({A, B});
        scene.Select({0, 1});
        const QByteArray before = scene.Bytes();
        QVector<Point2> moves;
        int queries = 0;
        SelectionArrangement::Settings settings;
        settings.mirrorX = c.mirrorX;
        // p is filled in even when the answer is false. A command that ignored the return value
        // would aim at x = 7 instead of 20 and fail the last case.
        settings.head.query = [&](Point2& p) {
            ++queries;
            p = Point2(7, 9);
            return c.answers;
        };
        settings.head.moveTo = [&](const Point2& p) { moves.append(p); };
        SelectionArrangement a = scene.Arrange(settings);
        c.command(a);
        // ASSERT, because the next lines read moves[0], which does not exist if the command sent
        // no move.
        ASSERT_EQ(moves.size(), 1) << c.what;
        EXPECT_NEAR(moves[0].x, c.target.x, 1e-4) << c.what;
        EXPECT_NEAR(moves[0].y, c.target.y, 1e-4) << c.what;
        // A head move must leave the shapes and the undo list as they were.
        EXPECT_EQ(scene.Bytes(), before) << c.what;
        EXPECT_EQ(scene.state.undoList->GetUndoCount(), 0) << c.what;
    }
}

TEST(SelectionArrangementTest, MoveToLaserPositionTakesTheAnchorToTheHead)
{
    struct LaserCase
    {
        const char* what;
        int h, v;
        bool mirrorX;
        bool answers;
        Box expected;  // shape A afterwards
    };
    // h runs from left to right and v from top to bottom, 0 to 2 each. The top left of A is (0,
    // 10), so reaching (7, 9) shifts it by (7, -1). With X mirrored, h = 0 means the right side:
    // corner (10, 0) goes to (7, 9), a shift of (-3, 9). Without a head, corner (10, 0) goes to
    // the page centre (200, 150), so x = 190.
    const LaserCase cases[] = {
        {"top left to the head", 0, 0, false, true, {7, -1, 10, 10}},
        {"centre to the head", 1, 1, false, true, {2, 4, 10, 10}},
        {"left is right when X is mirrored", 0, 2, true, true, {-3, 9, 10, 10}},
        {"no head: the work area's centre", 2, 2, false, false, {190, 150, 10, 10}},
    };
    for (const LaserCase& c : cases) {
        Scene scene({A});
        scene.Select({0});
        const QByteArray before = scene.Bytes();
        SelectionArrangement::Settings settings;
        settings.mirrorX = c.mirrorX;
        settings.head.query = [&](Point2& p) {
            p = Point2(7, 9);
            return c.answers;
        };
        SelectionArrangement a = scene.Arrange(settings);
        a.MoveToLaserPosition(c.h, c.v);
        ExpectBounds(scene.shapes[0], c.expected, c.what);
        // One step is expected in each case, including the one where the head gives no answer and
        // the page centre is used.
        ASSERT_EQ(scene.state.undoList->GetUndoCount(), 1) << c.what;
        EXPECT_EQ(scene.state.undoList->GetUndoName(), "Move selection") << c.what;
        scene.state.undoList->Undo();
        EXPECT_EQ(scene.Bytes(), before) << c.what;
    }
}

TEST(SelectionArrangementTest, BreakApartMakesOneLinePathPerSide)
{
    Scene scene({});
    CutSetting layer;
    // 10 and 5 are half extents about the origin, so after the move to (30, 40) the bounds run
    // from (20, 35) to (40, 45). The union of the pieces is checked against these numbers below.
    auto rect = std::make_unique<RectShape>(10.0f, 5.0f, 0.0f);
    rect->layer = &layer;
    rect->transform.Translate(Point2(30, 40));
    Shape* r = rect.get();
    scene.state.document->AddShape(std::move(rect), false);
    Shape* locked = scene.AddPath(A);
    locked->locked = 1;
    scene.selection.SetSelection({r, locked});
    const QByteArray before = scene.Bytes();

    scene.Arrange().BreakApart();
    UndoList& undo = *scene.state.undoList;
    ASSERT_EQ(undo.GetUndoCount(), 1);
    EXPECT_EQ(undo.GetUndoName(), "Break apart");
    const ShapeList& sel = scene.selection.list;
    // Four pieces for the four sides. The locked shape was selected too, but it adds no piece and
    // is no longer in the selection.
    ASSERT_EQ(sel.Count(), 4);
    // Starts from the first piece and not from an empty rectangle, which could pull the origin
    // into the union.
    Rect2 all = sel.At(0)->GetBounds();
    for (Shape* s : sel) {
        ASSERT_EQ(s->GetType(), int(ShapeType::Path));
        auto* p = static_cast<PathShape*>(s);
        EXPECT_EQ(p->verts.Size(), 2);
        ASSERT_EQ(p->prims.Size(), 1);
        EXPECT_EQ(p->prims[0].type, int(PathPrim::LineType));
        // The pieces must carry over the layer of the rectangle they came from.
        EXPECT_EQ(p->layer, &layer);
        EXPECT_TRUE(scene.state.document->ContainsShape(s));
        all.IncludeRect(s->GetBounds());
    }
    EXPECT_NEAR(all.x, 20, 1e-4);
    EXPECT_NEAR(all.y, 35, 1e-4);
    EXPECT_NEAR(all.w, 20, 1e-4);
    EXPECT_NEAR(all.h, 10, 1e-4);
    EXPECT_FALSE(scene.state.document->ContainsShape(r));
    EXPECT_TRUE(scene.state.document->ContainsShape(locked));  // locked: left whole

    const QByteArray after = scene.Bytes();
    undo.Undo();
    EXPECT_EQ(scene.Bytes(), before);
    EXPECT_TRUE(scene.state.document->ContainsShape(r));
    // Undo has to bring back the selection as well, with the same objects in the same order.
    EXPECT_EQ(sel.Shapes(), (QVector<Shape*>{r, locked}));
    undo.Redo();
    EXPECT_EQ(scene.Bytes(), after);

    // Nothing breakable selected: no step at all.
    scene.selection.SetSelection({locked});
    scene.Arrange().BreakApart();
    // The count is still 1 from the redone step above; a new step would have made it 2.
    EXPECT_EQ(undo.GetUndoCount(), 1);
}

} // namespace
