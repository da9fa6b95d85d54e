#include <gtest/gtest.h>

#include "foundation/appstate.h"

#include <QProgressDialog>
#include <QStringList>

#include "document/rectshape.h"
#include "geometry/pathtree.h"
#include "geometry/shapegrid.h"
#include "geometrytestsupport.h"

namespace {

QStringList* treeLog = nullptr;

void TreeLogHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (treeLog)
        treeLog->append(message);
}

struct NestedSquares {
    explicit NestedSquares(CutSetting* layer)
    {
        // Given inner first, so that the tree must reorder by area.
        inner = SquarePath(4, 4, 2, layer);
        middle = SquarePath(2, 2, 6, layer);
        outer = SquarePath(0, 0, 10, layer);
    }
    QVector<Shape*> List() const { return {inner.get(), middle.get(), outer.get()}; }
    std::unique_ptr<PathShape> inner, middle, outer;
};

PathTreeNode* NodeOf(const PathTree& tree, Shape* s)
{
    return tree.shapeNodes.Value(s);
}

} // namespace

TEST(PathTreeTest, NestedSquaresBits)
{
    TestLayers layers;
    NestedSquares sq(layers[0]);
    // Stale bits from an earlier run must be overwritten.
    sq.outer->SetOutputFlag(PathShape::OddDepth, true);
    sq.inner->SetOutputFlag(PathShape::IsInner, true);

    // The build time is a detail line of the debug log: written only while
    // debug logging is on.
    QStringList quietLines;
    {
        treeLog = &quietLines;
        const QtMessageHandler previous = qInstallMessageHandler(TreeLogHandler);
        PathTree quiet;
        quiet.Build(sq.List(), false, false, true);
        qInstallMessageHandler(previous);
        treeLog = nullptr;
    }
    for (const QString& l : quietLines)
        EXPECT_FALSE(l.startsWith("PathTree build:") || l.endsWith(" floaters")) << l.toStdString();

    QStringList lines;
    treeLog = &lines;
    AppState::DebugLogging = true;
    const QtMessageHandler previous = qInstallMessageHandler(TreeLogHandler);
    PathTree tree;
    tree.Build(sq.List(), false, false, true);
    qInstallMessageHandler(previous);
    AppState::DebugLogging = false;
    treeLog = nullptr;

    ASSERT_EQ(tree.nodes.size(), 3u);
    PathTreeNode* outer = NodeOf(tree, sq.outer.get());
    PathTreeNode* middle = NodeOf(tree, sq.middle.get());
    PathTreeNode* inner = NodeOf(tree, sq.inner.get());
    EXPECT_EQ(outer->parent, nullptr);
    EXPECT_EQ(middle->parent, outer);
    EXPECT_EQ(inner->parent, middle);
    EXPECT_EQ(outer->depth, 0);
    EXPECT_EQ(middle->depth, 1);
    EXPECT_EQ(inner->depth, 2);
    EXPECT_FLOAT_EQ(outer->area, 100.0f);
    EXPECT_TRUE(outer->closed && outer->linesOnly);
    EXPECT_EQ(inner->index, 0);
    EXPECT_EQ(sq.outer->planIndex, 2);

    struct Bits {
        PathShape* path;
        bool odd, innerBit;
    } expected[] = {{sq.outer.get(), false, false}, {sq.middle.get(), true, true}, {sq.inner.get(), false, false}};
    for (const Bits& b : expected) {
        EXPECT_EQ(b.path->HasOutputFlag(PathShape::OddDepth), b.odd);
        EXPECT_EQ(b.path->HasOutputFlag(PathShape::IsInner), b.innerBit);
    }
    bool logged = false;
    for (const QString& l : lines)
        logged = logged || l.startsWith("PathTree build:");
    EXPECT_TRUE(logged);
}

TEST(PathTreeTest, EqualAreasAndSmallOutlinesNeverContain)
{
    TestLayers layers;
    auto a = SquarePath(0, 0, 10, layers[0]);
    auto b = SquarePath(0, 0, 10, layers[0]);
    auto twoPoints = PolylinePath({{-5, -5}, {20, 20}}, false, layers[0]); // fewer than 3 vertices
    auto tiny = SquarePath(1, 1, 0.5f, layers[0]);
    PathTree tree;
    tree.Build({a.get(), b.get(), twoPoints.get(), tiny.get()}, false, false, true);
    EXPECT_EQ(NodeOf(tree, a.get())->parent, nullptr);
    EXPECT_EQ(NodeOf(tree, b.get())->parent, nullptr);
    // The line lies over the squares but can never contain them; the line
    // itself lies inside no square.
    EXPECT_EQ(NodeOf(tree, twoPoints.get())->parent, nullptr);
    PathTreeNode* t = NodeOf(tree, tiny.get());
    ASSERT_NE(t->parent, nullptr);
    EXPECT_EQ(t->parent->shape, a.get()) << "of two equal outlines the earlier in the list contains";

    PathTree reversed;
    reversed.Build({b.get(), a.get(), twoPoints.get(), tiny.get()}, false, false, true);
    ASSERT_NE(NodeOf(reversed, tiny.get())->parent, nullptr);
    EXPECT_EQ(NodeOf(reversed, tiny.get())->parent->shape, b.get());
}

TEST(PathTreeTest, OpenContainersFollowIncludeOpen)
{
    TestLayers layers;
    auto rect = SquarePath(0, 0, 20, layers[0]);
    auto openInRect = PolylinePath({{2, 2}, {5, 2}, {5, 5}}, false, layers[0]);
    // A U-shaped open outline around a closed square.
    auto cup = PolylinePath({{30, 20}, {30, 0}, {50, 0}, {50, 20}}, false, layers[0]);
    auto inCup = SquarePath(35, 5, 5, layers[0]);
    auto inInCup = SquarePath(36, 6, 2, layers[0]);
    const QVector<Shape*> list{rect.get(), openInRect.get(), cup.get(), inCup.get(), inInCup.get()};
    for (bool includeOpen : {true, false}) {
        SCOPED_TRACE(includeOpen);
        PathTree tree;
        tree.includeOpen = includeOpen;
        tree.Build(list, false, false, true);
        EXPECT_EQ(NodeOf(tree, openInRect.get())->parent, NodeOf(tree, rect.get()));
        PathTreeNode* sq = NodeOf(tree, inCup.get());
        EXPECT_EQ(sq->parent, includeOpen ? NodeOf(tree, cup.get()) : nullptr);
        // The open container does not count towards inner/outer.
        EXPECT_EQ(inCup->HasOutputFlag(PathShape::OddDepth), includeOpen);
        EXPECT_FALSE(inCup->HasOutputFlag(PathShape::IsInner));
        EXPECT_EQ(NodeOf(tree, inInCup.get())->parent, sq);
        EXPECT_TRUE(inInCup->HasOutputFlag(PathShape::IsInner));
    }
}

TEST(PathTreeTest, LayerFlagsDecideWhetherConcentricCirclesNest)
{
    TestLayers layers;
    struct Case {
        bool twoLayers, sameLayerOnly, allowSameSetting, needsNesting, nests;
    } cases[] = {
        // one layer
        {false, false, true, false, true},
        {false, false, false, false, false},
        {false, false, false, true, true},
        {false, true, false, false, false},
        {false, true, false, true, true},
        {false, true, true, false, true},
        // two layers
        {true, false, true, false, true},
        {true, false, false, false, true},
        {true, true, false, true, false}, // same layer only
        {true, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twoLayers << c.sameLayerOnly << c.allowSameSetting << c.needsNesting);
        layers[0]->needsNesting = c.needsNesting;
        layers[1]->needsNesting = c.needsNesting;
        auto outer = CirclePath(0, 0, 10, layers[0]);
        auto inner = CirclePath(0, 0, 5, c.twoLayers ? layers[1] : layers[0]);
        PathTree tree;
        tree.Build({outer.get(), inner.get()}, c.sameLayerOnly, true, c.allowSameSetting);
        EXPECT_FALSE(NodeOf(tree, inner.get())->linesOnly);
        EXPECT_EQ(NodeOf(tree, inner.get())->parent != nullptr, c.nests);
    }
}

TEST(PathTreeTest, SubLayersAndRasterContainers)
{
    TestLayers layers;
    auto subCopy = layers[0]->Clone(-1);
    subCopy->subLayerIndex = 1;
    auto outer = SquarePath(0, 0, 10, layers[0]);
    auto inner = SquarePath(2, 2, 2, subCopy.get());
    PathTree tree;
    // One layer, different sub-layers: no nesting across them.
    tree.Build({outer.get(), inner.get()}, false, false, true);
    EXPECT_EQ(NodeOf(tree, inner.get())->parent, nullptr);

    // Raster output never contains when skipped.
    auto raster = SquarePath(0, 0, 10, layers[0]);
    raster->SetOutputFlag(PathShape::IsRasterOutput, true);
    auto small = SquarePath(2, 2, 2, layers[1]);
    for (bool skip : {true, false}) {
        PathTree t;
        t.Build({raster.get(), small.get()}, false, skip, true);
        EXPECT_EQ(NodeOf(t, small.get())->parent != nullptr, !skip);
    }
}

TEST(PathTreeTest, TransformedAndNonPathShapes)
{
    TestLayers layers;
    // A rectangle contains by its outline in document coordinates.
    RectShape rect(10, 10, 0);
    rect.layer = layers[0];
    rect.SetTransform(Matrix2x3::FromTranslation(Point2(100, 0)));
    auto inRect = SquarePath(95, -5, 10, layers[0]);
    auto outside = SquarePath(5, -5, 10, layers[0]); // where the rectangle would be untransformed
    GroupShape group;
    PathTree tree;
    tree.Build({&rect, inRect.get(), outside.get(), nullptr, &group}, false, false, true);
    ASSERT_EQ(tree.nodes.size(), 5u);
    // Only paths and bitmaps take part; a rectangle is not a path.
    EXPECT_EQ(tree.nodes[0]->shape, nullptr);
    EXPECT_EQ(tree.nodes[3]->shape, nullptr);
    EXPECT_EQ(tree.nodes[4]->shape, nullptr);

    // The same outline as a path with the same transform.
    auto framePath = SquarePath(-10, -10, 20, layers[0]);
    framePath->SetTransform(Matrix2x3::FromTranslation(Point2(100, 0)));
    PathTree paths;
    paths.Build({framePath.get(), inRect.get(), outside.get()}, false, false, true);
    EXPECT_EQ(NodeOf(paths, inRect.get())->parent, NodeOf(paths, framePath.get()));
    EXPECT_EQ(NodeOf(paths, outside.get())->parent, nullptr);

    // A rotated container: a diamond does not contain a square poking out of its corners.
    auto diamond = SquarePath(-5, -5, 10, layers[0]);
    Matrix2x3 turn;
    turn.SetRotation(0.78539816f);
    diamond->SetTransform(turn);
    auto fits = SquarePath(-3, -3, 6, layers[0]);   // corner at 4.24 from the centre: inside 7.07
    auto pokes = SquarePath(-4, -4, 8, layers[0]);  // corner at 5.66: edges cross the diamond's
    PathTree rotated;
    rotated.Build({diamond.get(), fits.get()}, false, false, true);
    EXPECT_EQ(NodeOf(rotated, fits.get())->parent, NodeOf(rotated, diamond.get()));
    PathTree crossing;
    crossing.Build({diamond.get(), pokes.get()}, false, false, true);
    EXPECT_EQ(NodeOf(crossing, pokes.get())->parent, nullptr);
}

TEST(PathTreeTest, RemoveAndReplaceRelink)
{
    TestLayers layers;
    NestedSquares sq(layers[0]);
    PathTree tree;
    tree.Build(sq.List(), false, false, true);
    PathTreeNode* outer = NodeOf(tree, sq.outer.get());
    PathTreeNode* inner = NodeOf(tree, sq.inner.get());
    EXPECT_TRUE(tree.RemoveShape(sq.middle.get()));
    EXPECT_EQ(inner->parent, outer);
    EXPECT_EQ(outer->children, QVector<PathTreeNode*>{inner});
    EXPECT_FALSE(tree.shapeNodes.Contains(sq.middle.get()));
    EXPECT_FALSE(tree.RemoveShape(sq.middle.get()));
    PathTreeNode stranger;
    EXPECT_FALSE(tree.RemoveNode(&stranger));

    EXPECT_TRUE(tree.RemoveNode(outer)); // a root: its children become roots
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_EQ(tree.nodes.size(), 1u);

    auto replacement = SquarePath(0, 0, 1, layers[1]);
    EXPECT_FALSE(tree.ReplaceShape(sq.outer.get(), replacement.get()));
    EXPECT_TRUE(tree.ReplaceShape(sq.inner.get(), replacement.get()));
    EXPECT_EQ(inner->shape, replacement.get());
    EXPECT_EQ(inner->path, replacement.get());
    EXPECT_EQ(NodeOf(tree, replacement.get()), inner);
    EXPECT_FLOAT_EQ(inner->area, 4.0f); // kept from the build

    // Replaced by nothing: the node stays and no shape leads to it (the
    // lookup takes no null key, which would stand for an empty slot).
    EXPECT_TRUE(tree.ReplaceShape(replacement.get(), nullptr));
    EXPECT_EQ(inner->shape, nullptr);
    EXPECT_EQ(tree.shapeNodes.Size(), 0);
    EXPECT_EQ(NodeOf(tree, replacement.get()), nullptr);
    EXPECT_FALSE(tree.RemoveShape(nullptr));
    EXPECT_EQ(tree.nodes.size(), 1u);
}

TEST(PathTreeTest, CopyKeepsLinksBetweenCopies)
{
    TestLayers layers;
    NestedSquares sq(layers[0]);
    PathTree tree;
    tree.Build(sq.List(), false, false, true);
    PathTree copy;
    copy.CopyFrom(tree);
    ASSERT_EQ(copy.nodes.size(), 3u);
    PathTreeNode* inner = NodeOf(copy, sq.inner.get());
    PathTreeNode* middle = NodeOf(copy, sq.middle.get());
    EXPECT_NE(inner, NodeOf(tree, sq.inner.get()));
    EXPECT_EQ(inner->parent, middle);
    EXPECT_EQ(middle->children, QVector<PathTreeNode*>{inner});
    EXPECT_EQ(inner->depth, 2);
    // Callers keep per-node values in lists by node index.
    EXPECT_EQ(copy.IndexSpan(), 3);
    tree.Clear();
    EXPECT_EQ(tree.IndexSpan(), 0);
    EXPECT_EQ(NodeOf(copy, sq.outer.get())->children.size(), 1);
}

TEST(PathTreeTest, EmptyAndSingleLists)
{
    PathTree empty;
    empty.Build({}, false, false, true);
    EXPECT_TRUE(empty.nodes.empty());
    TestLayers layers;
    auto one = SquarePath(0, 0, 1, layers[0]);
    PathTree single;
    single.Build({one.get()}, false, false, true);
    ASSERT_EQ(single.nodes.size(), 1u);
    EXPECT_EQ(single.nodes[0]->parent, nullptr);
}

TEST(PathTreeTest, CancelLeavesPartialTreeWithoutNestingBits)
{
    TestLayers layers;
    NestedSquares sq(layers[0]);
    QProgressDialog dialog;
    dialog.setRange(0, 100);
    dialog.cancel();
    ASSERT_TRUE(dialog.wasCanceled());
    PathTree tree;
    tree.Build(sq.List(), false, false, true, &dialog, 0, 100);
    EXPECT_EQ(tree.nodes.size(), 3u);
    for (const auto& n : tree.nodes) {
        EXPECT_EQ(n->parent, nullptr);
        EXPECT_FALSE(n->path->HasOutputFlag(PathShape::OddDepth));
        EXPECT_FALSE(n->path->HasOutputFlag(PathShape::IsInner));
    }
    // The caller clears the tree; a new build then works.
    tree.Clear();
    tree.Build(sq.List(), false, false, true);
    EXPECT_NE(NodeOf(tree, sq.inner.get())->parent, nullptr);
    EXPECT_TRUE(sq.middle->HasOutputFlag(PathShape::OddDepth));
}

// Removing many shapes at once leaves exactly the tree that removing them
// one after another leaves: same nodes, parents and children order.
TEST(PathTreeTest, RemoveShapesEqualsRemovingOneByOne)
{
    TestLayers layers;
    std::vector<std::unique_ptr<PathShape>> squares;
    QVector<Shape*> list;
    // Three nests of four squares side by side.
    for (int nest = 0; nest < 3; ++nest)
        for (int level = 0; level < 4; ++level) {
            const float inset = float(level) * 2;
            squares.push_back(SquarePath(float(nest) * 30 + inset, inset, 20 - 2 * inset, layers[0]));
            list.append(squares.back().get());
        }
    auto shape = [&](int i) { return static_cast<Shape*>(squares[size_t(i)].get()); };
    const QVector<Shape*> removals[] = {
        {shape(1), shape(2)},                      // a chain in the middle
        {shape(0), shape(5), shape(11), shape(4)}, // roots and leaves, out of order
        {shape(3), nullptr, shape(3)},             // null and repeats do nothing
    };
    auto dump = [](const PathTree& t) {
        std::string out;
        for (const auto& n : t.nodes) {
            out += std::to_string(n->index) + "<" + std::to_string(n->parent ? n->parent->index : -1) + ":";
            for (const PathTreeNode* c : n->children)
                out += std::to_string(c->index) + ",";
            out += " ";
        }
        return out + std::to_string(t.shapeNodes.Size());
    };
    for (const QVector<Shape*>& removal : removals) {
        PathTree once;
        once.logTiming = false;
        once.Build(list, false, false, true);
        PathTree oneByOne;
        oneByOne.logTiming = false;
        oneByOne.Build(list, false, false, true);
        int removed = 0;
        for (Shape* s : removal)
            removed += oneByOne.RemoveShape(s) ? 1 : 0;
        EXPECT_EQ(once.RemoveShapes(removal), removed);
        EXPECT_EQ(dump(once), dump(oneByOne));
    }
}

// A shape listed twice has two nodes but one lookup entry: both removals
// still find a node, and so does a batch removal; a shape without a node is
// refused without disturbing the tree.
TEST(PathTreeTest, ShapeListedTwiceLeavesThroughBothNodes)
{
    TestLayers layers;
    NestedSquares sq(layers[0]);
    auto stranger = SquarePath(50, 50, 1, layers[0]);
    const QVector<Shape*> list{sq.inner.get(), sq.outer.get(), sq.inner.get()};
    PathTree tree;
    tree.logTiming = false;
    tree.Build(list, false, false, true);
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_FALSE(tree.RemoveShape(stranger.get()));
    EXPECT_TRUE(tree.RemoveShape(sq.inner.get()));
    EXPECT_TRUE(tree.RemoveShape(sq.inner.get()));
    EXPECT_FALSE(tree.RemoveShape(sq.inner.get()));
    EXPECT_EQ(tree.nodes.size(), 1u);

    PathTree batch;
    batch.logTiming = false;
    batch.Build(list, false, false, true);
    PathTree copy;
    copy.CopyFrom(batch);
    for (PathTree* t : {&batch, &copy}) {
        EXPECT_EQ(t->RemoveShapes({sq.inner.get(), stranger.get(), sq.inner.get()}), 2);
        ASSERT_EQ(t->nodes.size(), 1u);
        EXPECT_EQ(t->nodes[0]->shape, sq.outer.get());
        EXPECT_TRUE(t->nodes[0]->children.isEmpty());
    }

    // A replacement that takes a shape another node has makes that node's
    // shape reachable only by the walk.
    PathTree replaced;
    replaced.logTiming = false;
    replaced.Build(sq.List(), false, false, true);
    EXPECT_TRUE(replaced.ReplaceShape(sq.inner.get(), sq.middle.get()));
    EXPECT_TRUE(replaced.RemoveShape(sq.middle.get()));
    EXPECT_TRUE(replaced.RemoveShape(sq.middle.get()));
    EXPECT_EQ(replaced.nodes.size(), 1u);
}

TEST(PathTreeTest, ThousandsOfPlatesNestAsAFewDo)
{
    // 50 x 50 plates of 3 mm, each with a hole and a dot in the hole, in
    // blocks of 5 x 5 plates inside one frame: more outlines than the
    // standard grid holds a few to a cell, so the search runs on a finer
    // one. The blocks span many of its cells; the frame floats. Shapes are
    // given smallest last, so that the tree must sort them.
    TestLayers layers;
    std::vector<std::unique_ptr<PathShape>> owned;
    QVector<Shape*> list;
    auto add = [&](float x, float y, float side) {
        owned.push_back(SquarePath(x, y, side, layers[0]));
        list.prepend(owned.back().get());
        return owned.back().get();
    };
    PathShape* frame = add(-5, -5, 210);
    std::vector<PathShape*> blocks, plates, holes, dots;
    for (int b = 0; b < 100; ++b)
        blocks.push_back(add(float(b % 10) * 20 - 0.5f, float(b / 10) * 20 - 0.5f, 20));
    for (int i = 0; i < 2500; ++i) {
        const float x = float(i % 50) * 4;
        const float y = float(i / 50) * 4;
        plates.push_back(add(x, y, 3));
        holes.push_back(add(x + 0.75f, y + 0.75f, 1.5f));
        dots.push_back(add(x + 1.25f, y + 1.25f, 0.5f));
    }
    ASSERT_GT(ShapeGrid::SideFor(list.size()), ShapeGrid::Side);

    PathTree tree;
    tree.Build(list, false, false, true);
    ASSERT_EQ(tree.nodes.size(), size_t(list.size()));
    EXPECT_EQ(NodeOf(tree, frame)->parent, nullptr);
    int wrong = 0;
    for (int b = 0; b < 100; ++b)
        wrong += NodeOf(tree, blocks[size_t(b)])->parent != NodeOf(tree, frame);
    for (int i = 0; i < 2500; ++i) {
        const size_t k = size_t(i);
        const int block = (i / 50) / 5 * 10 + (i % 50) / 5;
        wrong += NodeOf(tree, plates[k])->parent != NodeOf(tree, blocks[size_t(block)]);
        wrong += NodeOf(tree, holes[k])->parent != NodeOf(tree, plates[k]);
        wrong += NodeOf(tree, dots[k])->parent != NodeOf(tree, holes[k]);
        wrong += NodeOf(tree, dots[k])->depth != 4;
        wrong += holes[k]->HasOutputFlag(PathShape::OddDepth) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);
}
