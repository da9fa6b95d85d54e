#include <gtest/gtest.h>

#include <QSet>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "geometry/pathtree.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"

using plantest::Layer;
using plantest::Square;

namespace {

struct Result {
    int entries = 0;          // entries left in the fill group
    QVector<int> prims;       // prims per path entry, or -children per group entry
    int fillGroups = 0;
};

// The prims of an entry's whole outline: its own and those of the entries
// joined to it for the scanner.
int OutlinePrims(const CutBuilder& b, Shape* entry)
{
    int prims = static_cast<PathShape*>(entry)->prims.Size();
    if (const auto* joined = b.JoinedFills(entry))
        for (const auto& p : *joined)
            prims += p->prims.Size();
    return prims;
}

// Flattens the document shapes into the builder, builds the containment
// tree and runs the per-layer pass up to the fill grouping; the number of
// fill groups made.
int PassUpToFillGrouping(CutBuilder& b, const std::vector<Shape*>& document)
{
    b.options = CutBuilder::ByLayer;
    for (Shape* s : document)
        b.AddShape(s, Matrix2x3::Identity);
    for (const auto& s : b.settings)
        s->needsNesting = true;
    PathTree tree;
    tree.logTiming = false;
    tree.Build(QVector<Shape*>(b.shapes.begin(), b.shapes.end()), true, true, false);
    b.SplitSubLayers(&tree);
    QSet<Shape*> fillGroups;
    b.GroupFills(&tree, fillGroups);
    return fillGroups.size();
}

Result RunPass(CutSetting* layer, const std::vector<Shape*>& document)
{
    CutBuilder b;
    Result r;
    r.fillGroups = PassUpToFillGrouping(b, document);
    LayerGroup* g = b.layerGroups.value(b.FindPlanSetting(layer, 0), nullptr);
    if (!g)
        return r;
    r.entries = g->shapes.size();
    for (Shape* s : g->shapes) {
        if (s->GetType() == ShapeType::Group)
            r.prims.append(-static_cast<GroupShape*>(s)->ChildCount());
        else
            r.prims.append(OutlinePrims(b, s));
    }
    return r;
}

std::unique_ptr<GroupShape> GroupOf(std::vector<std::unique_ptr<PathShape>> members)
{
    auto g = std::make_unique<GroupShape>();
    for (auto& m : members)
        g->AddChild(std::move(m), false);
    return g;
}

} // namespace

TEST(GroupFillsTest, HolesAndGroupingByScanOption)
{
    enum Fixture { Ring, ThreeNested, TwoApart, TwoGroupsOfTwo };
    struct Case {
        const char* name;
        Fixture fixture;
        bool flood;
        int scanOpt;
        QVector<int> expected; // prims per entry (negative: children of a fill group)
    };
    const Case cases[] = {
        // Flood fill: the hole joins the shape around it.
        {"ring, flood, individual", Ring, true, 0, {8}},
        // Without flood fill, holes merge level by level from the inside.
        {"three nested, individual", ThreeNested, false, 0, {12}},
        {"two apart, individual", TwoApart, false, 0, {4, 4}},
        {"two apart, merge all", TwoApart, false, 2, {8}},
        {"two apart, merge all, flood", TwoApart, true, 2, {-2}},
        {"two groups, by group", TwoGroupsOfTwo, false, 1, {8, 8}},
        {"two groups, by group, flood", TwoGroupsOfTwo, true, 1, {-2, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = Layer({CutType::Fill});
        layer->GetSubLayer().floodFill = c.flood;
        layer->GetSubLayer().scanOpt = c.scanOpt;
        CutSetting* l = layer.get();
        std::vector<std::unique_ptr<Shape>> owned;
        switch (c.fixture) {
        case Ring:
            owned.push_back(Square(0, 0, 100, l));
            owned.push_back(Square(25, 25, 50, l));
            break;
        case ThreeNested:
            owned.push_back(Square(0, 0, 100, l));
            owned.push_back(Square(20, 20, 60, l));
            owned.push_back(Square(40, 40, 20, l));
            break;
        case TwoApart:
            owned.push_back(Square(0, 0, 10, l));
            owned.push_back(Square(50, 0, 10, l));
            break;
        case TwoGroupsOfTwo: {
            std::vector<std::unique_ptr<PathShape>> first;
            first.push_back(Square(0, 0, 10, l));
            first.push_back(Square(20, 0, 10, l));
            std::vector<std::unique_ptr<PathShape>> second;
            second.push_back(Square(0, 50, 10, l));
            second.push_back(Square(20, 50, 10, l));
            owned.push_back(GroupOf(std::move(first)));
            owned.push_back(GroupOf(std::move(second)));
            break;
        }
        }
        std::vector<Shape*> document;
        for (const auto& s : owned)
            document.push_back(s.get());
        const Result r = RunPass(l, document);
        EXPECT_EQ(r.prims, c.expected);
        int groups = 0;
        for (int p : c.expected)
            groups += p < 0 ? 1 : 0;
        EXPECT_EQ(r.fillGroups, groups);
    }
}

TEST(GroupFillsTest, MergedEntriesLeaveTheTreeAndTheStore)
{
    auto layer = Layer({CutType::Fill});
    layer->GetSubLayer().scanOpt = 0;
    auto outer = Square(0, 0, 100, layer.get());
    auto middle = Square(20, 20, 60, layer.get());
    auto inner = Square(40, 40, 20, layer.get());
    CutBuilder b;
    for (Shape* s : {static_cast<Shape*>(outer.get()), static_cast<Shape*>(middle.get()), static_cast<Shape*>(inner.get())})
        b.AddShape(s, Matrix2x3::Identity);
    b.settings.front()->needsNesting = true;
    PathTree tree;
    tree.logTiming = false;
    const QVector<Shape*> entries(b.shapes.begin(), b.shapes.end());
    tree.Build(entries, true, true, false);
    b.SplitSubLayers(&tree);
    QSet<Shape*> fillGroups;
    b.GroupFills(&tree, fillGroups);
    EXPECT_EQ(b.EntryCount(), 1);
    EXPECT_EQ(tree.shapeNodes.Size(), 1) << "the group's tree keeps no node of a deleted entry";
    EXPECT_EQ(b.shapes.count(nullptr), 2) << "the plan list keeps no pointer to a deleted entry";
}

TEST(GroupFillsTest, MergeAllKeepsItsMembersForTheScanner)
{
    // Three plates on a "merge all" fill: the first entry burns all three.
    // A plain fill keeps the other two where they are; with ramped edges
    // (read from the one path) or curves they are copied into the first.
    // Whoever takes the entry from the builder takes the whole outline.
    struct Case {
        const char* name;
        float ramp;
        bool curve;
        int ownPrims;
    } cases[] = {{"plain", 0.0f, false, 4}, {"ramp", 0.5f, false, 12}, {"curve", 0.0f, true, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = Layer({CutType::Fill});
        layer->GetSubLayer().scanOpt = 2;
        layer->GetSubLayer().rampLength = c.ramp;
        std::vector<std::unique_ptr<PathShape>> plates;
        for (int i = 0; i < 3; ++i)
            plates.push_back(Square(float(i) * 20, 0, 10, layer.get()));
        CutBuilder b;
        for (const auto& p : plates)
            b.AddShape(p.get(), Matrix2x3::Identity);
        if (c.curve) {
            // A straight curve: flattening leaves none, a later step might.
            auto* last = static_cast<PathShape*>(b.shapes.last());
            const PathPrim first = last->prims[0];
            last->prims.Edit()[0].type = PathPrim::BezierType;
            last->verts.Edit()[first.p0].SetC0(last->verts[first.p0].Pos());
            last->verts.Edit()[first.p1].SetC1(last->verts[first.p1].Pos());
        }
        b.SplitSubLayers(nullptr);
        QSet<Shape*> fillGroups;
        b.GroupFills(nullptr, fillGroups);
        LayerGroup* g = b.layerGroups.value(b.FindPlanSetting(layer.get(), 0), nullptr);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->shapes.size(), 1);
        Shape* entry = g->shapes.first();
        EXPECT_EQ(static_cast<PathShape*>(entry)->prims.Size(), c.ownPrims);
        EXPECT_EQ(OutlinePrims(b, entry), 12);
        EXPECT_EQ(b.EntryCount(), 1);
        EXPECT_EQ(b.shapes.count(nullptr), 2) << "the plan list keeps no pointer to a joined entry";

        std::unique_ptr<Shape> taken = b.ReleaseEntry(entry);
        ASSERT_TRUE(taken);
        EXPECT_EQ(static_cast<PathShape*>(taken.get())->prims.Size(), 12);
        EXPECT_EQ(b.JoinedFills(taken.get()), nullptr);
        EXPECT_EQ(static_cast<PathShape*>(taken.get())->GetBounds(), Rect2(0, 0, 50, 10));
    }
}

// A layer with two fill sub-layers (say, a second pass at another angle):
// each sub-layer's entries are merged on their own, the later sub-layer's
// first. The later one's copies must not take the shared holes out of the
// tree, or the first sub-layer would burn its holes solid.
TEST(GroupFillsTest, EveryFillSubLayerKeepsItsHoles)
{
    struct Case {
        const char* name;
        bool flood;
        int scanOpt;
        bool grouped; // the ring's two outlines in one document group
    };
    const Case cases[] = {
        {"individual", false, 0, false},
        {"individual, flood", true, 0, false},
        {"by group", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = Layer({CutType::Fill, CutType::Fill});
        for (SubLayer& sub : layer->subLayers) {
            sub.floodFill = c.flood;
            sub.scanOpt = c.scanOpt;
        }
        std::vector<std::unique_ptr<PathShape>> ring;
        ring.push_back(Square(0, 0, 100, layer.get()));
        ring.push_back(Square(25, 25, 50, layer.get()));
        std::vector<std::unique_ptr<Shape>> owned;
        if (c.grouped) {
            owned.push_back(GroupOf(std::move(ring)));
        } else {
            for (auto& p : ring)
                owned.push_back(std::move(p));
        }
        std::vector<Shape*> document;
        for (const auto& s : owned)
            document.push_back(s.get());
        CutBuilder b;
        PassUpToFillGrouping(b, document);
        ASSERT_EQ(b.layerGroupOrder.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            LayerGroup* g = b.layerGroups.value(b.FindPlanSetting(layer.get(), k), nullptr);
            ASSERT_NE(g, nullptr);
            QVector<int> prims;
            for (Shape* s : g->shapes)
                prims.append(OutlinePrims(b, s));
            EXPECT_EQ(prims, QVector<int>{8}) << "the hole joins the outline around it";
        }
        EXPECT_EQ(b.EntryCount(), 2) << "each sub-layer's hole entry is deleted";
    }
}
