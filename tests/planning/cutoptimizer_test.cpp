#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/pathshape.h"
#include "geometry/pathtree.h"
#include "planning/cutoptimizer.h"
#include "planning/cutordergraph.h"
#include "logcapture.h"
#include "plantestsupport.h"

namespace {

std::unique_ptr<PathShape> Line(Point2 a, Point2 b) { return plantest::Polyline({a, b}, false); }

// The items' positions in `paths` after the run.
std::vector<int> OrderOf(const CutOptimizer& opt, const std::vector<std::unique_ptr<PathShape>>& paths)
{
    std::vector<int> order;
    for (Shape* s : opt.items)
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i].get() == s)
                order.push_back(int(i));
    return order;
}

// A score run over the paths, every one a root of its own.
std::vector<int> ScoreRun(const std::vector<std::unique_ptr<PathShape>>& paths, quint32 flags, float weightY,
                          Point2 direction = Point2(1, 0))
{
    CutOrderGraph graph;
    CutOptimizer opt;
    for (const auto& p : paths) {
        graph.CreateNode(p.get(), CutOrderGraphNode::CutItem);
        opt.items.push_back(p.get());
    }
    graph.CollectRoots();
    opt.graph = &graph;
    opt.passes = {CutOptimizer::ByScore};
    opt.flags = flags;
    opt.weightY = weightY;
    opt.direction = direction;
    opt.Run();
    return OrderOf(opt, paths);
}

} // namespace

TEST(CutOptimizerTest, KindOneRootDoesNotBlock)
{
    // An ordering node whose own items all vanished starts with nothing to
    // wait for; the engraving waits for it, and the cut-through waits for
    // the engraving.
    auto engrave = Line(Point2(0, 0), Point2(10, 0));
    auto cut = Line(Point2(0, 5), Point2(10, 5));
    auto free = Line(Point2(0, 9), Point2(10, 9));
    int emptySubLayer = 0;
    CutOrderGraph graph;
    graph.AddEdge(engrave.get(), CutOrderGraphNode::CutItem, &emptySubLayer, CutOrderGraphNode::OrderingNode);
    graph.AddEdge(cut.get(), CutOrderGraphNode::CutItem, engrave.get(), CutOrderGraphNode::CutItem);
    graph.CreateNode(free.get(), CutOrderGraphNode::CutItem);
    graph.CollectRoots();

    CutOptimizer opt;
    opt.items = {cut.get(), free.get(), engrave.get()};
    opt.graph = &graph;
    opt.passes = {CutOptimizer::ByScore};
    plantest::LogCapture log;
    opt.Run();
    EXPECT_FALSE(log.Has(QStringLiteral("Nothing removed")));
    EXPECT_TRUE(log.Has(QStringLiteral("Optimize by score:")));
    const std::vector<Shape*> want = {free.get(), engrave.get(), cut.get()};
    EXPECT_EQ(opt.items, want);
}

TEST(CutOptimizerTest, ItemsThatNeverBecomeReadyFollowTheChosenOnes)
{
    // a and b wait for each other; c waits for a path outside this run.
    auto a = Line(Point2(0, 0), Point2(1, 0));
    auto b = Line(Point2(0, 1), Point2(1, 1));
    auto c = Line(Point2(0, 2), Point2(1, 2));
    auto d = Line(Point2(0, 3), Point2(1, 3));
    auto elsewhere = Line(Point2(0, 4), Point2(1, 4));
    CutOrderGraph graph;
    graph.AddEdge(a.get(), 0, b.get(), 0);
    graph.AddEdge(b.get(), 0, a.get(), 0);
    graph.AddEdge(c.get(), 0, elsewhere.get(), 0);
    graph.CreateNode(d.get(), 0);
    graph.CollectRoots();
    CutOptimizer opt;
    opt.items = {a.get(), b.get(), c.get(), d.get()};
    opt.graph = &graph;
    opt.passes = {CutOptimizer::ByScore};
    plantest::LogCapture log;
    opt.Run();
    EXPECT_TRUE(log.Has(QStringLiteral("Nothing removed - this is bad (broken dependency graph)")));
    const std::vector<Shape*> want = {d.get(), a.get(), b.get(), c.get()};
    EXPECT_EQ(opt.items, want);

    // Without a graph nothing is ready: the order stays as it was.
    CutOptimizer none;
    none.items = {c.get(), a.get()};
    none.passes = {CutOptimizer::ByScore};
    none.Run();
    const std::vector<Shape*> same = {c.get(), a.get()};
    EXPECT_EQ(none.items, same);
}

TEST(CutOptimizerTest, ScoreRunOrders)
{
    using P = Point2;
    struct Case {
        const char* name;
        std::vector<std::pair<P, P>> lines;
        quint32 flags;
        float weightY;
        P direction;
        std::vector<int> expected;
    } cases[] = {
        {"optimisation off keeps list order", {{P(50, 0), P(60, 0)}, {P(1, 0), P(2, 0)}}, 0, 1.5f, P(1, 0), {0, 1}},
        {"nearest first", {{P(50, 0), P(60, 0)}, {P(1, 0), P(2, 0)}}, CutOptimizer::ReduceTravel, 1.5f, P(1, 0), {1, 0}},
        {"ties keep list order", {{P(0, 10), P(0, 20)}, {P(10, 0), P(20, 0)}, {P(-10, 0), P(-20, 0)}},
         CutOptimizer::ReduceTravel, 1.0f, P(1, 0), {0, 1, 2}},
        {"Y weighs 1.5", {{P(0, 10), P(0, 11)}, {P(14, 0), P(15, 0)}}, CutOptimizer::ReduceTravel, 1.5f, P(1, 0), {1, 0}},
        {"galvo Y weighs 1.0", {{P(0, 10), P(0, 11)}, {P(14, 0), P(15, 0)}}, CutOptimizer::ReduceTravel, 1.0f, P(1, 0), {0, 1}},
        {"from left by 25 mm columns",
         {{P(60, 0), P(60, 5)}, {P(5, 40), P(5, 45)}, {P(30, 0), P(30, 5)}, {P(12, 0), P(12, 5)}},
         CutOptimizer::DirectionOrder, 1.5f, P(-1, 0), {1, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<PathShape>> paths;
        for (const auto& l : c.lines)
            paths.push_back(Line(l.first, l.second));
        EXPECT_EQ(ScoreRun(paths, c.flags, c.weightY, c.direction), c.expected);
    }
}

TEST(CutOptimizerTest, EntryAndDirectionOfTheChosenPath)
{
    // Allowed to reverse, an open line is entered at its nearer end, and the
    // head moves to where the cut ends.
    std::vector<std::unique_ptr<PathShape>> paths;
    paths.push_back(Line(Point2(50, 0), Point2(1, 0)));
    CutOrderGraph graph;
    graph.CreateNode(paths[0].get(), 0);
    graph.CollectRoots();
    CutOptimizer opt;
    opt.items = {paths[0].get()};
    opt.graph = &graph;
    opt.passes = {CutOptimizer::ByScore};
    opt.flags = CutOptimizer::ReduceTravel | CutOptimizer::AllowReverse;
    opt.Run();
    const PathShape& p = *paths[0];
    EXPECT_EQ(p.verts[p.prims[0].p0].Pos(), Point2(1, 0));
    EXPECT_EQ(opt.position, Point2(50, 0));
    EXPECT_EQ(opt.exitDirection, Point2(1, 0));

    // A closed path with a start vertex starts there, backwards when its
    // direction says so.
    auto square = plantest::Square(0, 0, 10);
    square->startVertex = 2;
    square->cutDirection = 1;
    CutOrderGraph g2;
    g2.CreateNode(square.get(), 0);
    g2.CollectRoots();
    CutOptimizer second;
    second.items = {square.get()};
    second.graph = &g2;
    second.passes = {CutOptimizer::ByScore};
    second.Run();
    EXPECT_EQ(square->verts[square->prims[0].p0].Pos(), Point2(10, 10));
    EXPECT_EQ(square->verts[square->prims[0].p1].Pos(), Point2(10, 0));
}

TEST(CutOptimizerTest, ShapeOrderPassesRefineEachOther)
{
    auto low = plantest::Layer({0}, 0);
    auto high = plantest::Layer({0}, 3);
    std::vector<std::unique_ptr<PathShape>> paths;
    const struct { CutSetting* layer; quint32 cutOrder; } spec[] = {
        {high.get(), 0}, {low.get(), 2}, {high.get(), 0}, {low.get(), 1}, {low.get(), 2}};
    CutOptimizer opt;
    for (const auto& s : spec) {
        paths.push_back(Line(Point2(0, 0), Point2(1, 0)));
        paths.back()->layer = s.layer;
        paths.back()->cutOrder = s.cutOrder;
        opt.items.push_back(paths.back().get());
    }
    opt.passes = {CutOptimizer::ByLayer, CutOptimizer::ByPriority};
    opt.Run();
    EXPECT_EQ(OrderOf(opt, paths), (std::vector<int>{3, 1, 4, 0, 2}));

    // No passes: nothing moves.
    CutOptimizer off;
    off.items = opt.items;
    off.Run();
    EXPECT_EQ(off.items, opt.items);
}

TEST(CutOptimizerTest, EntryDirectionsLookTwoMillimetresAhead)
{
    // Counter-clockwise 10 mm square from (0, 0), with a short first step.
    auto path = plantest::Polyline({Point2(0, 0), Point2(1, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)}, true);
    struct Case {
        int prim;
        QPoint leaving, closing;
    } cases[] = {
        {0, QPoint(1, 1), QPoint(-1, -1)},  // (1, 0) and (10, 0) are too flat; (10, 10) decides
        {2, QPoint(-1, 1), QPoint(1, -1)},  // from (10, 0): on to (0, 10), back to (0, 10) round the end
        {3, QPoint(-1, -1), QPoint(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prim);
        QPoint leaving, closing;
        CutOptimizer::GetEntryDirections(*path, c.prim, leaving, closing);
        EXPECT_EQ(leaving, c.leaving);
        EXPECT_EQ(closing, c.closing);
    }
}

TEST(CutOptimizerTest, InnerFirstWaitsForTheHolesInside)
{
    std::vector<std::unique_ptr<PathShape>> paths;
    paths.push_back(plantest::Square(0, 0, 20));
    paths.push_back(plantest::Square(5, 5, 5));
    for (quint32 flags : {quint32(CutOptimizer::ReduceTravel),
                          quint32(CutOptimizer::ReduceTravel | CutOptimizer::InnerFirst)}) {
        SCOPED_TRACE(flags);
        PathTree tree;
        tree.logTiming = false;
        tree.Build({paths[0].get(), paths[1].get()}, false, false, true);
        ASSERT_EQ(tree.shapeNodes.Value(paths[0].get())->children.size(), 1);
        CutOrderGraph graph;
        CutOptimizer opt;
        for (const auto& p : paths) {
            graph.CreateNode(p.get(), 0);
            opt.items.push_back(p.get());
        }
        graph.CollectRoots();
        opt.graph = &graph;
        opt.pathTree = &tree;
        opt.passes = {CutOptimizer::ByScore};
        opt.flags = flags;
        opt.Run();
        const std::vector<int> want = (flags & CutOptimizer::InnerFirst) ? std::vector<int>{1, 0}
                                                                          : std::vector<int>{0, 1};
        EXPECT_EQ(OrderOf(opt, paths), want);
    }
}

TEST(CutOptimizerTest, BestEntryPointPrefersTheNearestCorner)
{
    std::vector<std::unique_ptr<PathShape>> paths;
    paths.push_back(plantest::Polyline({Point2(0, 0), Point2(5, 0), Point2(10, 0), Point2(10, 10), Point2(0, 10)}, true));
    PathTree tree;
    tree.logTiming = false;
    tree.Build({paths[0].get()}, false, false, true);
    CutOrderGraph graph;
    graph.CreateNode(paths[0].get(), 0);
    graph.CollectRoots();
    CutOptimizer opt;
    opt.items = {paths[0].get()};
    opt.graph = &graph;
    opt.pathTree = &tree;
    opt.passes = {CutOptimizer::ByScore};
    opt.flags = CutOptimizer::ReduceTravel | CutOptimizer::BestEntryPoint | CutOptimizer::ChooseCorners;
    opt.position = Point2(6, -1); // nearest vertex (5, 0) lies mid-edge; (10, 0) is the nearest corner
    opt.Run();
    const PathShape& p = *paths[0];
    EXPECT_EQ(p.verts[p.prims[0].p0].Pos(), Point2(10, 0));
}

// A closed ring of n vertices; vertex `spike` (when not -1) pushed out to
// a sharp point.
static std::unique_ptr<PathShape> Ring(float cx, float cy, float r, int n, int spike)
{
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const float radius = i == spike ? r * 2.0f : r;
        path->AddVertex(PathVertex::Line(Point2(cx + radius * float(std::cos(a)), cy + radius * float(std::sin(a)))));
    }
    for (int i = 0; i < n; ++i)
        path->AddPrim(0, i, (i + 1) % n);
    return path;
}

namespace {

// How the nodes of the path tree are numbered for a score run: as the
// build numbers them, far apart in another order, or all alike (as a build
// into a tree that was not empty would leave them).
enum class NodePlaces { AsBuilt, Scattered, AllAlike };

// One score run over a fixture of mixed paths (seeds 1-3), or plates with
// holes on a lattice (4, and 5 with large round outlines too): the tree as
// the run leaves it, then each chosen path with its entry and direction,
// in order.
std::vector<std::string> RecordedScoreRun(quint32 flags, unsigned seed, bool indexed, NodePlaces nodePlaces)
{
    std::vector<std::string> result;
    std::srand(seed);
    std::vector<std::unique_ptr<PathShape>> paths;
    // Distinct places on a 5 mm lattice, so that many distances tie but no
    // two outlines are equal (equal ones would nest either way round).
    std::vector<int> places(1600);
    for (int i = 0; i < 1600; ++i)
        places[size_t(i)] = i;
    for (int i = 1599; i > 0; --i)
        std::swap(places[size_t(i)], places[size_t(std::rand() % (i + 1))]);
    const bool lattice = seed == 4u || seed == 5u;
    for (int i = 0; i < 300 && lattice; i += 2) {
        const float x = float(i / 2 % 15) * 4.0f;
        const float y = float(i / 30) * 4.0f;
        paths.push_back(plantest::Square(x, y, 3.0f));
        paths.push_back(Ring(x + 1.5f, y + 1.5f, 0.75f, 24, -1));
    }
    for (int i = 0; i < 4 && seed == 5u; ++i) {
        paths.push_back(Ring(70.0f + 25.0f * float(i), 150.0f, 8.0f + 0.5f * float(i), 16, -1));
        paths.push_back(Ring(130.0f, 90.0f, 80.0f + 25.0f * float(i), 48, -1));
    }
    for (int i = 0; i < 300 && !lattice; ++i) {
        const float x = float(places[size_t(i)] % 40) * 5.0f;
        const float y = float(places[size_t(i)] / 40) * 5.0f;
        const int kind = std::rand() % 6;
        if (kind == 0) {
            paths.push_back(Line(Point2(x, y), Point2(x + 5, y + 5)));
        } else if (kind == 4) {
            // No corner at all, or (every second one) a corner away from
            // the first vertex.
            paths.push_back(Ring(x + 2, y + 2, 1.5f + 0.001f * float(i), 16, i % 2 ? 5 : -1));
        } else {
            // Outlines that may enclose others differ in area, so that the
            // tree has one answer.
            const float size = kind == 1 ? 20.0f + 0.01f * float(i) : 3.0f;
            paths.push_back(plantest::Square(x, y, size));
            if (kind == 2)
                paths.back()->startVertex = 2;
            if (kind == 3)
                paths.back()->SetOutputFlag(PathShape::IsRasterOutput, true);
        }
    }
    PathTree tree;
    tree.logTiming = false;
    QVector<Shape*> list;
    for (const auto& p : paths)
        list.append(p.get());
    tree.Build(list, false, false, true);
    // The record names nodes by their places as built.
    std::unordered_map<const PathTreeNode*, int> builtPlace;
    for (const auto& n : tree.nodes) {
        builtPlace[n.get()] = n->index;
        if (nodePlaces == NodePlaces::Scattered)
            n->index = 7919 * (int(tree.nodes.size()) - n->index);
        else if (nodePlaces == NodePlaces::AllAlike)
            n->index = 0;
    }
    CutOrderGraph graph;
    CutOptimizer opt;
    for (size_t i = 0; i < paths.size(); ++i) {
        graph.CreateNode(paths[i].get(), CutOrderGraphNode::CutItem);
        if (i % 7 == 3)
            graph.AddEdge(paths[i].get(), CutOrderGraphNode::CutItem, paths[i - 3].get(), CutOrderGraphNode::CutItem);
        opt.items.push_back(paths[i].get());
    }
    graph.CollectRoots();
    opt.graph = &graph;
    opt.pathTree = &tree;
    opt.passes = {CutOptimizer::ByScore};
    opt.flags = flags;
    opt.position = Point2(13, 7);
    opt.indexedSearch = indexed;
    opt.Run();
    // The index was used and kept, so the two searches did meet each other.
    if (indexed) {
        EXPECT_GT(opt.searchStats.searches, 0);
        EXPECT_EQ(opt.droppedIndexes, 0);
    }
    // The tree is left as the plain search leaves it: the chosen paths
    // gone, their children lifted.
    for (const auto& n : tree.nodes)
        result.push_back("node " + std::to_string(builtPlace[n.get()]) + " under "
                         + std::to_string(n->parent ? builtPlace[n->parent] : -1) + " with "
                         + std::to_string(n->children.size()));
    for (Shape* s : opt.items) {
        auto* p = static_cast<PathShape*>(s);
        const auto at = std::find_if(paths.begin(), paths.end(),
                                     [p](const std::unique_ptr<PathShape>& q) { return q.get() == p; });
        // The entry and the way round.
        result.push_back(QStringLiteral("%1 from %2,%3 towards %4,%5")
                             .arg(int(at - paths.begin()))
                             .arg(p->verts[p->prims[0].p0].x)
                             .arg(p->verts[p->prims[0].p0].y)
                             .arg(p->verts[p->prims[0].p1].x)
                             .arg(p->verts[p->prims[0].p1].y)
                             .toStdString());
    }
    return result;
}

} // namespace

// The nearest-next search through the grid of entry points must choose
// exactly what the plain search over every path chooses: same order, same
// entries and directions, also with ties, fixed starts, fills, nesting and
// prerequisites.
TEST(CutOptimizerTest, IndexedScoreRunEqualsThePlainSearch)
{
    using O = CutOptimizer;
    const quint32 flagSets[] = {
        O::ReduceTravel,
        O::ReduceTravel | O::AllowReverse,
        O::ReduceTravel | O::AllowReverse | O::InnerFirst,
        // The other options score by more than travel: the grid of boxes.
        O::ReduceTravel | O::BestEntryPoint | O::InnerFirst,
        O::ReduceTravel | O::BestEntryPoint | O::ChooseCorners | O::AllowReverse,
        O::ReduceTravel | O::ReduceDirChanges | O::AllowReverse | O::InnerFirst,
        O::ReduceTravel | O::BestEntryPoint | O::ReduceDirChanges | O::ChooseCorners,
        // What "hide backlash" sets, and then every option but the sweep.
        O::ReduceTravel | O::HideBacklash | O::BestEntryPoint | O::ChooseCorners | O::AllowReverse,
        O::InnerFirst | O::ReduceTravel | O::HideBacklash | O::ReduceDirChanges | O::BestEntryPoint
            | O::ChooseCorners | O::AllowReverse,
    };
    for (quint32 flags : flagSets) {
        // Seeds 1-3 scatter mixed paths; seed 4 lays plates with round holes
        // on a lattice, where the backlash penalties make paths on some
        // sides of the head cheaper than nearer ones on the others, and the
        // head stops in the gaps between rows; seed 5 adds round outlines
        // of no corner too large to have scored a vertex's bonus, beside
        // small ones that have.
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", seed " << seed);
            const std::vector<std::string> plain = RecordedScoreRun(flags, seed, false, NodePlaces::AsBuilt);
            const std::vector<std::string> fast = RecordedScoreRun(flags, seed, true, NodePlaces::AsBuilt);
            ASSERT_EQ(fast.size(), plain.size());
            for (size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ(fast[i], plain[i]) << "at step " << i;
        }
    }
}

// The indexed run finds a tree node's item by the node's place in the
// list the tree was built from; whatever those places are, it chooses
// what the plain search chooses.
TEST(CutOptimizerTest, IndexedScoreRunDoesNotDependOnTheNodesPlaces)
{
    using O = CutOptimizer;
    const quint32 flagSets[] = {
        O::ReduceTravel | O::AllowReverse | O::InnerFirst,
        O::InnerFirst | O::ReduceTravel | O::HideBacklash | O::ReduceDirChanges | O::BestEntryPoint
            | O::ChooseCorners | O::AllowReverse,
    };
    for (quint32 flags : flagSets) {
        for (unsigned seed : {1u, 4u}) {
            const std::vector<std::string> plain = RecordedScoreRun(flags, seed, false, NodePlaces::AsBuilt);
            for (NodePlaces places : {NodePlaces::Scattered, NodePlaces::AllAlike}) {
                SCOPED_TRACE(testing::Message() << "flags " << flags << ", seed " << seed << ", places "
                                                << int(places));
                const std::vector<std::string> fast = RecordedScoreRun(flags, seed, true, places);
                ASSERT_EQ(fast.size(), plain.size());
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_EQ(fast[i], plain[i]) << "at step " << i;
            }
        }
    }
}
