/*
 * Pins down how shapes behave as a tree: walking and counting, transforms and cached bounds,
 * ownership, change marks, and the layers that shapes refer to. Groups own their children while
 * the tests hold raw pointers, and Shape::LiveCount reveals a leak or a double delete. Where a
 * test asks whether a step sets a flag, it first brings that flag to a known state by clearing it
 * or by reading the bounds. Messages logged through Qt are caught by a handler that shares one
 * static list.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "document/cutsetting.h"
#include "document/layerrefcounts.h"
#include "foundation/shapelist.h"
#include "shapetestsupport.h"

namespace {

// Collects the debug lines written while it lives.
class DebugCapture {
public:
    // The list outlives the object, so lines from an earlier capture are dropped before the
    // handler goes in.
    DebugCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler(&DebugCapture::Handler);
    }
    // Restoring in the destructor puts the former handler back even when a failed assertion leaves
    // the test early.
    ~DebugCapture() { qInstallMessageHandler(previous); }
    // Qt's message handler is a plain function pointer without user data, so it reaches the
    // captured lines through a static list instead of a member.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    // Keeps the text alone and does not forward it, so captured messages stay out of the normal
    // log.
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& msg) { lines() << msg; }
    QtMessageHandler previous = nullptr;
};

// group { group { a, b }, c }
struct NestedGroups {
    // Held by value: destroying it destroys the other four shapes, and the pointers below borrow
    // from it.
    GroupShape outer;
    GroupShape* inner;
    RectShape* a;
    RectShape* b;
    RectShape* c;
    NestedGroups()
    {
        auto innerGroup = std::make_unique<GroupShape>();
        // Read before the move below, which leaves innerGroup null.
        inner = innerGroup.get();
        a = AddTo<RectShape>(*inner, 1, 1);
        b = AddTo<RectShape>(*inner, 2, 1);
        outer.AddChild(std::move(innerGroup), false);
        c = AddTo<RectShape>(outer, 1, 3);
    }
};

} // namespace

TEST(ShapeTree, WalksCountAndFindDescendants)
{
    NestedGroups g;
    // The four are inner, a, b and c: nested groups count, the group being asked does not.
    EXPECT_EQ(g.outer.CountDescendants(), 4);
    EXPECT_EQ(g.inner->CountDescendants(), 2);
    // Groups are left out here, and the leaves come depth first, so those of the inner group
    // precede c.
    EXPECT_EQ(g.outer.GetLeafShapes(), QVector<Shape*>({g.a, g.b, g.c}));
    EXPECT_TRUE(g.outer.ContainsDescendant(g.b));
    EXPECT_TRUE(g.outer.ContainsDescendant(g.inner));
    EXPECT_FALSE(g.inner->ContainsDescendant(g.c));
    EXPECT_FALSE(g.outer.ContainsDescendant(&g.outer));
    EXPECT_EQ(g.a->parent, g.inner);
    EXPECT_EQ(g.inner->parent, &g.outer);

    CutSetting l1;
    CutSetting l2;
    g.a->layer = &l1;
    g.b->layer = &l2;
    g.inner->layer = &l2; // a group's own layer is not a leaf's
    QSet<CutSetting*> layers;
    g.outer.CollectCutSettings(layers);
    // The null entry comes from c, which has no layer.
    EXPECT_EQ(layers, QSet<CutSetting*>({&l1, &l2, nullptr}));

    GroupShape empty;
    EXPECT_EQ(empty.CountDescendants(), 0);
    EXPECT_TRUE(empty.GetLeafShapes().isEmpty());
    // This is the rule for groups with nothing in them: hidden unless some child is shown, and
    // output when some child is output, so no children means hidden and not output.
    EXPECT_TRUE(empty.IsLayerHidden());
    EXPECT_FALSE(empty.IsLayerOutput());
    EXPECT_TRUE(empty.IsFillable());
    EXPECT_EQ(empty.GetBounds(), Rect2(0, 0, 0, 0));
}

TEST(ShapeTree, ChildrenMoveWithTheirGroups)
{
    NestedGroups g;
    QTransform outerT;
    // Qt applies the call made last first: a point is turned by 90 degrees and then moved, so (1,
    // 0) goes to (0, 1) and on to (10, 1).
    outerT.translate(10, 0).rotate(90);
    QTransform innerT;
    innerT.scale(2, 1);
    g.outer.SetTransform(Matrix2x3::FromQTransform(outerT));
    g.inner->SetTransform(Matrix2x3::FromQTransform(innerT));
    g.a->SetTransform(Matrix2x3::FromTranslation(Point2(1, 0)));

    // A world matrix is the local transform followed by the parents'.
    const QTransform world = QTransform::fromTranslate(1, 0) * innerT * outerT;
    // Traced through: x from -1..1 moves to 0..2 and doubles to 0..4. The quarter turn swaps the
    // axes and the shift adds 10, which gives (9, 0, 2, 4).
    EXPECT_TRUE(RectNear(g.a->GetBounds(), world.mapRect(QRectF(-1, -1, 2, 2))));

    // A group's bounds are the union of its leaves' world boxes. Here b covers 9..11 by -4..4 and
    // c covers 7..13 by -1..1, so the whole is (7, -4, 6, 8).
    const QRectF expected = world.mapRect(QRectF(-1, -1, 2, 2))
                                .united((innerT * outerT).mapRect(QRectF(-2, -1, 4, 2)))
                                .united(outerT.mapRect(QRectF(-1, -3, 2, 6)));
    EXPECT_TRUE(RectNear(g.outer.GetBounds(), expected));

    // Moving the group leaves the children's transforms and stales their bounds.
    g.outer.Translate(Point2(0, 5));
    // The children's world bounds depend on the group, so a move must reach their caches even
    // though their own transforms stay as they are.
    EXPECT_TRUE(g.a->HasCacheBits(Shape::BoundsStale | Shape::OutlineStale));
    EXPECT_EQ(g.a->transform, Matrix2x3::FromTranslation(Point2(1, 0)));
    EXPECT_TRUE(RectNear(g.outer.GetBounds(), expected.translated(0, 5)));
}

TEST(ShapeTree, AddInsertAndRemoveChildren)
{
    GroupShape group;
    // Reading the bounds clears the stale bit, so the check after the add can tell whether adding
    // set it.
    group.GetBounds();
    RectShape* first = AddTo<RectShape>(group, 1, 1);
    EXPECT_FALSE(group.HasCacheBits(Shape::BoundsStale)) << "no notification asked for";

    group.changed = 0;
    auto second = std::make_unique<RectShape>(1, 1);
    RectShape* secondRaw = second.get();
    group.AddChild(std::move(second), true);
    EXPECT_TRUE(group.HasCacheBits(Shape::BoundsStale));
    EXPECT_FALSE(group.changed) << "a group's MarkChanged does not touch its own bit";

    auto head = std::make_unique<EllipseShape>(1, 1);
    Shape* headRaw = head.get();
    // A null predecessor means the front of the list.
    group.InsertChildAfter(std::move(head), nullptr, false);
    auto middle = std::make_unique<PathShape>();
    Shape* middleRaw = middle.get();
    group.InsertChildAfter(std::move(middle), first, false);
    EXPECT_EQ(group.GetLeafShapes(), QVector<Shape*>({headRaw, first, middleRaw, secondRaw}));

    const int live = Shape::LiveCount();
    // Brings the cached bounds up to date, so the stale bit seen after the removal comes from the
    // removal.
    first->GetBounds();
    // Ownership passes to the returned pointer, which keeps first usable in the checks that
    // follow.
    std::unique_ptr<Shape> taken = group.RemoveChild(first, false);
    ASSERT_EQ(taken.get(), first);
    EXPECT_EQ(Shape::LiveCount(), live) << "removing does not delete";
    EXPECT_EQ(first->parent, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_TRUE(first->HasCacheBits(Shape::BoundsStale));
    EXPECT_EQ(group.ChildCount(), 3);
    EXPECT_EQ(group.RemoveChild(first, false), nullptr) << "not a child any more";
    // From here first dangles; the live count alone is read afterwards.
    taken.reset();
    EXPECT_EQ(Shape::LiveCount(), live - 1);
}

TEST(ShapeTree, DestroyingAGroupDestroysEveryDescendantOnce)
{
    const int before = Shape::LiveCount();
    {
        NestedGroups g;
        // Five shapes: outer, inner, a, b and c. A clone copies the whole tree and so adds five
        // more.
        EXPECT_EQ(Shape::LiveCount(), before + 5);
        std::unique_ptr<Shape> copy = g.outer.Clone();
        EXPECT_EQ(Shape::LiveCount(), before + 10);
        auto& group = static_cast<GroupShape&>(*copy);
        EXPECT_EQ(group.CountDescendants(), 4);
        QVector<Shape*> leaves = group.GetLeafShapes();
        for (Shape* leaf : leaves) {
            EXPECT_NE(leaf, g.a);
            EXPECT_NE(leaf, g.b);
            EXPECT_NE(leaf, g.c);
        }
        // Parent links in the copy must lead to the copy's own groups; a link to an original would
        // dangle once that was destroyed.
        EXPECT_EQ(group.FirstChild()->parent, &group);
        EXPECT_EQ(leaves[0]->parent, group.FirstChild());
        EXPECT_EQ(g.a->parent, g.inner) << "the originals stay where they were";
    }
    // A leaked shape would leave this count too high, a second delete too low.
    EXPECT_EQ(Shape::LiveCount(), before);
}

TEST(ShapeTree, GroupMarksOnlyMembersOnItsLayer)
{
    NestedGroups g;
    CutSetting mine;
    CutSetting other;
    g.a->layer = &mine;
    g.b->layer = &other;
    g.c->layer = &mine;
    for (Shape* s : {static_cast<Shape*>(g.a), static_cast<Shape*>(g.b), static_cast<Shape*>(g.c)})
        s->changed = 0;
    // The layers carry a changed flag of their own, which marking a shape on them sets as well.
    mine.changed = other.changed = false;

    g.outer.MarkChanged();
    EXPECT_FALSE(g.a->changed) << "a group without a layer marks nothing";

    g.outer.layer = &mine;
    g.inner->layer = &other; // a nested group's own layer does not matter
    // Marking goes through the tree by layer: a is reached inside the inner group although that
    // group is on another layer, while b is passed over.
    g.outer.MarkChanged();
    EXPECT_TRUE(g.a->changed);
    EXPECT_FALSE(g.b->changed);
    EXPECT_TRUE(g.c->changed);
    EXPECT_TRUE(mine.changed);
    EXPECT_FALSE(other.changed);

    // Clearing takes the same route and resets the flag of the layer too.
    g.outer.ClearChanged();
    EXPECT_FALSE(g.a->changed);
    EXPECT_FALSE(g.c->changed);
    EXPECT_FALSE(mine.changed);
}

TEST(ShapeTree, HiddenAndOutputFollowTheLayers)
{
    CutSetting shown;
    CutSetting hidden;
    hidden.hide = true;
    hidden.doOutput = false;
    GroupShape group;
    RectShape* r1 = AddTo<RectShape>(group, 1, 1);
    RectShape* r2 = AddTo<RectShape>(group, 1, 1);
    r1->layer = &hidden;
    r2->layer = &hidden;
    EXPECT_TRUE(group.IsLayerHidden());
    EXPECT_FALSE(group.IsLayerOutput());
    // One shown member is enough to make the group visible and output.
    r2->layer = &shown;
    EXPECT_FALSE(group.IsLayerHidden());
    EXPECT_TRUE(group.IsLayerOutput());

    ArrayShape array;
    array.sources = {r1};
    EXPECT_TRUE(array.IsLayerHidden());
    EXPECT_FALSE(array.IsLayerOutput());
    // With one hidden and one shown source the array counts as output but stays hidden, where a
    // group with the same members would be visible.
    array.sources = {r1, r2};
    EXPECT_TRUE(array.IsLayerHidden()) << "arrays are skipped unless hidden shapes are included";
    EXPECT_TRUE(array.IsLayerOutput());

    ModelShape model;
    // A model ignores the hide flag of its layer.
    model.layer = &hidden;
    EXPECT_FALSE(model.IsLayerHidden());
}

TEST(ShapeTree, ChangesReachArraysAndUsersOnce)
{
    // A path used by a text; the text is a source of an array.
    PathShape path;
    TextShape text;
    ArrayShape array;
    // The links are set by hand on both sides. A change travels from path to text through usedBy,
    // and from text to array through arrayOwner.
    path.usedByOther = 1;
    path.usedBy = &text;
    text.usesOther = 1;
    text.followPath = &path;
    text.arrayOwner = &array;
    array.sources = {&text};

    text.ClearCacheBits(0xFF);
    text.positionStale = false;
    array.refreshNeeded = false;
    // Clears the array's stale bounds, so the bit checked below must come from the path's move.
    array.GetBounds();
    path.Translate(Point2(1, 0));
    EXPECT_TRUE(text.HasCacheBits(Shape::OutlineStale | Shape::BoundsStale));
    EXPECT_TRUE(text.positionStale);
    EXPECT_TRUE(array.refreshNeeded) << "the text's own owner hears of it";
    EXPECT_TRUE(array.HasCacheBits(Shape::BoundsStale));

    // While the text's outline is still stale, it is not told again.
    text.positionStale = false;
    // The text keeps its stale bits from the first move because nothing has read its outline
    // since. That is where the notification stops, and the array behind it hears nothing.
    array.refreshNeeded = false;
    path.Translate(Point2(1, 0));
    EXPECT_FALSE(text.positionStale);
    EXPECT_FALSE(array.refreshNeeded);

    // Two shapes using each other do not notify forever.
    TextShape other;
    // This closes a ring between text and other. A notification ends when it meets a shape already
    // marked stale, so the move below has to return for the test to pass at all.
    text.usedByOther = 1;
    text.usedBy = &other;
    other.usedByOther = 1;
    other.usedBy = &text;
    text.ClearCacheBits(0xFF);
    other.ClearCacheBits(0xFF);
    other.Translate(Point2(0, 1));
    EXPECT_TRUE(text.HasCacheBits(Shape::OutlineStale));
}

TEST(ShapeTree, LayerUseCountsFollowAddsAndRemovals)
{
    CutSetting layer;
    layer.priority = 2;
    LayerEntry entry;
    entry.kind = 1;
    layer.SetLayerEntry(&entry);
    GroupShape group;
    AddTo<RectShape>(group, 1, 1)->layer = &layer;
    AddTo<EllipseShape>(group, 1, 1)->layer = &layer;
    AddTo<PathShape>(group); // no layer: no count
    ArrayShape array;

    // Installed before the first adjustment, so a warning during the balanced part would be seen
    // as well.
    DebugCapture log;
    AdjustLayerRefCounts(&group, +1);
    // The array has no sources and adds nothing; the total of 2 comes from the rectangle and the
    // ellipse.
    AdjustLayerRefCounts(&array, +1);
    EXPECT_EQ(layer.useCount, 2);
    EXPECT_EQ(entry.useCount, 2);

    // One user remains after this, so the layer keeps its priority. The ellipse's removal brings
    // the count to 0 and the priority to -1.
    AdjustLayerRefCounts(group.FirstChild(), -1);
    EXPECT_EQ(layer.priority, 2);
    AdjustLayerRefCounts(group.FirstChild()->Next(), -1);
    EXPECT_EQ(layer.useCount, 0);
    EXPECT_EQ(layer.priority, -1) << "a layer no shape uses leaves the layer order";
    EXPECT_TRUE(DebugCapture::lines().isEmpty());

    // The rectangle is released a second time on purpose: both counters drop below zero and each
    // logs one line, the layer's first.
    AdjustLayerRefCounts(group.FirstChild(), -1);
    EXPECT_EQ(layer.useCount, -1) << "not corrected";
    EXPECT_EQ(entry.useCount, -1);
    EXPECT_EQ(DebugCapture::lines(), QStringList({"Cut RefCount < 0", "Layer RefCount < 0"}));
}

TEST(ShapeTree, ShapeListsSelectAndOwnRealShapes)
{
    const int before = Shape::LiveCount();
    CutSetting layer;
    {
        // An owning list deletes its shapes when it goes out of scope, which is why they are
        // handed over as plain new expressions.
        ShapeList owning(ShapeList::Owning);
        auto* r = new RectShape(1, 1);
        r->layer = &layer;
        r->SetTransform(Matrix2x3::FromTranslation(Point2(5, 0)));
        owning.Add(r);
        owning.Add(new EllipseShape(2, 2));
        EXPECT_EQ(Shape::LiveCount(), before + 2);

        // A list built without the flag marks its shapes as selected and does not delete them.
        // Declared after the owning list, it is destroyed first, while r still exists.
        ShapeList selection;
        selection.Add(r);
        EXPECT_EQ(r->selected, 1u);
        EXPECT_TRUE(RectNear(selection.GetBounds(), QRectF(4, -1, 2, 2)));
        Rect2 out;
        // Starts false and turns true once a shape has contributed, which separates real bounds
        // from an untouched rectangle.
        bool valid = false;
        selection.AccumulateBounds(Matrix2x3::Identity, out, valid, false);
        EXPECT_TRUE(valid);
        selection.Clear();
        EXPECT_EQ(r->selected, 0u);
    }
    EXPECT_EQ(Shape::LiveCount(), before);
}
