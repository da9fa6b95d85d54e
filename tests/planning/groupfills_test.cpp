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

// Flattens the document shapes, builds the containment tree and runs the
// per-layer pass up to the fill grouping.
Result RunPass(CutSetting* layer, const std::vector<Shape*>& document)
{
    CutBuilder b;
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

    Result r;
    r.fillGroups = fillGroups.size();
    LayerGroup* g = b.layerGroups.value(b.FindPlanSetting(layer, 0), nullptr);
    if (!g)
        return r;
    r.entries = g->shapes.size();
    for (Shape* s : g->shapes) {
        if (s->GetType() == ShapeType::Group)
            r.prims.append(-static_cast<GroupShape*>(s)->ChildCount());
        else
            r.prims.append(static_cast<PathShape*>(s)->prims.Size());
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
    EXPECT_EQ(tree.shapeNodes.size(), 1) << "the group's tree keeps no node of a deleted entry";
    EXPECT_EQ(b.shapes.count(nullptr), 2) << "the plan list keeps no pointer to a deleted entry";
}
