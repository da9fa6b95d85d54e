// Path editing: compaction, chaining, node deletion and restore, gap
// welding, joining paths, subdivision and snapping onto the outline.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <limits>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/curvemath.h"
#include "pathtestsupport.h"
#include "shapetestsupport.h"

namespace {

// World-space points of the path walked prim by prim.
QVector<Point2> Walk(const PathShape& path)
{
    QVector<Point2> out;
    const Matrix2x3 w = path.GetWorldMatrix();
    for (int i = 0; i < path.prims.Size(); ++i) {
        const PathPrim& p = path.prims[i];
        if (i == 0 || p.p0 != path.prims[i - 1].p1)
            out.append(w.Map(path.verts[p.p0].Pos()));
        out.append(w.Map(path.verts[p.p1].Pos()));
    }
    return out;
}

} // namespace

TEST(PathEdit, CompactRenumbersMergesAndStartsAtTheChain)
{
    // Prims use vertices 5, 9 and 2 of a list full of unused nodes.
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < 10; ++i)
        path->AddVertex(PathVertex::Line(float(i), 0));
    path->AddPrim(0, 5, 9);
    path->AddPrim(0, 9, 2);
    path->startVertex = 9;
    path->Compact();
    ASSERT_EQ(path->verts.Size(), 3);
    EXPECT_EQ(path->verts[0].x, 5.0f);
    EXPECT_EQ(path->verts[1].x, 9.0f);
    EXPECT_EQ(path->verts[2].x, 2.0f);
    EXPECT_EQ(path->prims[0], (PathPrim{0, 0, 1}));
    EXPECT_EQ(path->prims[1], (PathPrim{0, 1, 2}));
    EXPECT_EQ(path->startVertex, 1);
    EXPECT_EQ(path->verts.Items().capacity(), 3) << "no spare capacity";

    // Identical nodes merge into one, which joins the prims by index.
    auto twins = MakePath({{0, 0}, {1, 0}, {1, 0}, {2, 0}}, {{0, 0, 1}, {0, 2, 3}});
    twins->Compact();
    EXPECT_EQ(twins->verts.Size(), 3);
    EXPECT_EQ(twins->prims[1].p0, twins->prims[0].p1);

    // An open chain listed from its middle starts at its first prim.
    auto chain = MakePath({{0, 0}, {1, 0}, {2, 0}}, {{0, 1, 2}, {0, 0, 1}});
    chain->Compact();
    EXPECT_EQ(Walk(*chain), (QVector<Point2>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(chain->prims[0], (PathPrim{0, 0, 1}));

    // A start node no prim uses is gone afterwards.
    auto lost = Polyline({{0, 0}, {1, 0}});
    lost->AddVertex(PathVertex::Line(9, 9));
    lost->startVertex = 2;
    lost->Compact();
    EXPECT_EQ(lost->startVertex, -1);
}

// A node with a NaN coordinate equals nothing, itself included: each use of
// it must not count as a new node (the lists are sized for the old count).
TEST(PathEdit, CompactKeepsANodeThatEqualsNothingOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A closed loop through two such nodes, and a node no prim uses.
    auto path = MakePath({{0, 0}, {nan, 1}, {2, 0}, {3, nan}, {9, 9}}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 0}});
    path->Compact();
    ASSERT_EQ(path->verts.Size(), 4);
    ASSERT_EQ(path->prims.Size(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(path->prims[k].p1, path->prims[(k + 1) % 4].p0) << k;
    int unequal = 0;
    for (int i = 0; i < path->verts.Size(); ++i)
        unequal += path->verts[i] == path->verts[i] ? 0 : 1;
    EXPECT_EQ(unequal, 2);
}

TEST(PathEdit, CompactedListsLeaveTheirPool)
{
    PathDataPool vp, pp;
    auto path = Polyline({{0, 0}, {1, 0}, {2, 0}});
    RegisterPathInPools(*path, vp, pp);
    path->Compact();
    EXPECT_EQ(path->verts.Pool(), nullptr);
    EXPECT_EQ(vp.Count(), 0);
}

TEST(PathEdit, ChainPrimsOrdersAChainAndRefusesBranches)
{
    auto shuffled = MakePath({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 2, 3}, {0, 0, 1}, {0, 1, 2}});
    EXPECT_TRUE(shuffled->ChainPrims());
    EXPECT_EQ(Walk(*shuffled), (QVector<Point2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

    auto y = MakePath({{0, 0}, {1, 0}, {2, 1}, {2, -1}}, {{0, 0, 1}, {0, 1, 2}, {0, 1, 3}});
    const auto before = y->prims.Items();
    EXPECT_FALSE(y->ChainPrims());
    EXPECT_EQ(y->prims.Items(), before);

    // Two separate loops cannot be one chain, and no prim is doubled.
    auto loops = MakePath({{0, 0}, {1, 0}, {5, 5}, {6, 5}},
                          {{0, 0, 1}, {0, 1, 0}, {0, 2, 3}, {0, 3, 2}});
    const auto loopPrims = loops->prims.Items();
    EXPECT_FALSE(loops->ChainPrims());
    EXPECT_EQ(loops->prims.Items(), loopPrims);

    auto ring = MakePath({{0, 0}, {1, 0}, {1, 1}}, {{0, 1, 2}, {0, 2, 0}, {0, 0, 1}});
    EXPECT_TRUE(ring->ChainPrims());
    EXPECT_EQ(ring->prims.Size(), 3);
}

TEST(PathEdit, RotatePrimsMovesTheHeadToTheEnd)
{
    auto path = Polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    path->RotatePrims(1);
    EXPECT_EQ(path->prims[0], (PathPrim{0, 1, 2}));
    EXPECT_EQ(path->prims[2], (PathPrim{0, 0, 1}));
    const auto same = path->prims.Items();
    for (int n : {0, 3, -1, 7})
        path->RotatePrims(n);
    EXPECT_EQ(path->prims.Items(), same);
}

TEST(PathEdit, DeleteVertexAndRestoreRoundTrip)
{
    struct Case {
        const char* name;
        std::unique_ptr<PathShape> path;
        int vertex;
        int primsAfter;
    };
    auto mixed = MakePath({{0, 0}, {1, 1}, {2, 0}}, {{1, 0, 1}, {0, 1, 2}});
    std::vector<Case> cases;
    cases.push_back({"middle of an open line", Polyline({{0, 0}, {1, 0}, {2, 0}}), 1, 1});
    cases.push_back({"end of an open line", Polyline({{0, 0}, {1, 0}, {2, 0}}), 2, 1});
    cases.push_back({"start of an open line", Polyline({{0, 0}, {1, 0}, {2, 0}}), 0, 1});
    cases.push_back({"corner of a closed square", Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true), 0, 3});
    cases.push_back({"between a Bezier and a line", std::move(mixed), 1, 1});
    auto loose = Polyline({{0, 0}, {1, 0}});
    loose->AddVertex(PathVertex::Line(5, 5));
    cases.push_back({"a node no prim uses", std::move(loose), 2, 1});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathShape& path = *c.path;
        path.startVertex = c.vertex;
        const auto verts = path.verts.Items();
        const auto prims = path.prims.Items();
        path.ClearCacheBits(0xFF);
        PathShape::DeletedVertex saved;
        EXPECT_TRUE(path.DeleteVertex(c.vertex, saved));
        EXPECT_EQ(path.verts.Size(), verts.size() - 1);
        EXPECT_EQ(path.prims.Size(), c.primsAfter);
        EXPECT_TRUE(path.HasValidIndices());
        EXPECT_EQ(path.startVertex, -1);
        EXPECT_TRUE(path.HasCacheBits(Shape::BoundsStale | Shape::ClosedStale));
        path.RestoreVertex(c.vertex, saved);
        EXPECT_EQ(path.verts.Items(), verts);
        EXPECT_EQ(path.prims.Items(), prims);
        EXPECT_EQ(path.startVertex, c.vertex);
    }

    // Deleting the middle node leaves one prim from the first to the last;
    // a Bezier meeting a line becomes a line.
    auto line = Polyline({{0, 0}, {1, 0}, {2, 0}});
    PathShape::DeletedVertex saved;
    line->DeleteVertex(1, saved);
    EXPECT_EQ(Walk(*line), (QVector<Point2>{{0, 0}, {2, 0}}));
    auto curve = MakePath({{0, 0}, {1, 1}, {2, 0}}, {{1, 0, 1}, {0, 1, 2}});
    curve->DeleteVertex(1, saved);
    EXPECT_EQ(curve->prims[0].type, PathPrim::LineType);
    auto beziers = MakePath({{0, 0}, {1, 1}, {2, 0}}, {{1, 0, 1}, {1, 1, 2}});
    beziers->DeleteVertex(1, saved);
    EXPECT_EQ(beziers->prims[0].type, PathPrim::BezierType);
}

TEST(PathEdit, JoinSegmentGapsWeldsOrBridges)
{
    // Nearly closed triangle: ends 0.0001 apart weld without a new prim.
    auto tiny = MakePath({{0, 0}, {10, 0}, {10, 10}, {0.0001f, 0}},
                         {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}});
    EXPECT_TRUE(tiny->JoinSegmentGaps(0.2f, false));
    EXPECT_EQ(tiny->prims.Size(), 3);
    EXPECT_EQ(tiny->verts.Size(), 3);
    tiny->MarkGeometryDirty();
    EXPECT_TRUE(tiny->IsClosed());

    // 0.1 apart with tolerance 0.2: a line bridges the gap.
    auto gap = MakePath({{0, 0}, {10, 0}, {10, 10}, {0.1f, 0}}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}});
    EXPECT_TRUE(gap->JoinSegmentGaps(0.2f, false));
    EXPECT_EQ(gap->prims.Size(), 4);
    gap->MarkGeometryDirty();
    EXPECT_TRUE(gap->IsClosed());

    // With merge the node moves to the middle of the gap.
    auto merged = MakePath({{0, 0}, {10, 0}, {10, 10}, {0.1f, 0}}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}});
    EXPECT_TRUE(merged->JoinSegmentGaps(0.2f, true));
    EXPECT_EQ(merged->prims.Size(), 3);
    EXPECT_NEAR(merged->verts[merged->prims[0].p0].x, 0.05f, 1e-6);

    // Too far apart: nothing.
    auto far = MakePath({{0, 0}, {10, 0}, {10, 10}, {1, 0}}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}});
    EXPECT_FALSE(far->JoinSegmentGaps(0.2f, false));
    EXPECT_FALSE(Polyline({{0, 0}, {1, 0}})->JoinSegmentGaps(1, false));
}

// A gap after a run of joined segments, wherever it falls: welded when the
// ends nearly touch, bridged by a line within the tolerance, left open
// beyond it; the segments before it are passed over without change.
TEST(PathEdit, JoinSegmentGapsFindsAGapAfterAnyRunOfJoinedSegments)
{
    struct Kind {
        const char* name;
        float gap;
        bool joined;
        int extraPrims;
    };
    const Kind kinds[] = {{"weld", 0.0001f, true, 0}, {"bridge", 0.1f, true, 1}, {"open", 1.0f, false, 0}};
    for (const Kind& kind : kinds) {
        for (int at = 1; at <= 5; ++at) {
            // Six segments along x; the one at `at` starts on a vertex of
            // its own, `gap` above the end of the one before.
            auto path = std::make_unique<PathShape>();
            for (int i = 0; i <= 6; ++i) {
                path->AddVertex(PathVertex::Line(float(i) * 10.0f, 0.0f));
                if (i == at)
                    path->AddVertex(PathVertex::Line(float(i) * 10.0f, kind.gap));
            }
            int from = 0;
            for (int i = 0; i < 6; ++i) {
                const int start = i == at ? from + 1 : from;
                path->AddPrim(PathPrim::LineType, start, start + 1);
                from = start + 1;
            }
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(at));
            EXPECT_EQ(path->JoinSegmentGaps(0.2f, false), kind.joined);
            EXPECT_EQ(path->prims.Size(), 6 + kind.extraPrims);
            bool chained = true;
            for (int i = 1; i < path->prims.Size(); ++i)
                chained = chained && path->prims[i].p0 == path->prims[i - 1].p1;
            EXPECT_EQ(chained, kind.joined);
        }
    }
}

TEST(PathEdit, JoinSegmentGapsLeavesClosedPiecesAlone)
{
    // An open stroke that starts 0.05 from the first node of a closed
    // square listed after it: the square must stay closed on itself.
    auto path = MakePath({{0.05f, 0}, {-5, -5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}},
                         {{0, 0, 1}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 2}});
    const QPainterPath before = ToPainterPath(*path);
    path->JoinSegmentGaps(0.2f, false);
    std::vector<std::unique_ptr<PathShape>> pieces;
    path->SplitSubpaths(pieces);
    bool squareClosed = false;
    for (const auto& p : pieces)
        if (p->prims.Size() == 4 && p->IsClosed())
            squareClosed = true;
    EXPECT_TRUE(squareClosed);
    EXPECT_NEAR(ToPainterPath(*path).length(), before.length(), 1e-3);
}

TEST(PathEdit, JoinPathsAtNearestEnds)
{
    // Both starts nearest: the result runs from a's end through a to b's end.
    auto a = Polyline({{0, 0}, {-10, 0}});
    auto b = Polyline({{0.05f, 0}, {0.05f, 10}});
    auto joined = JoinPathsAtNearestEnds(a.get(), b.get(), 0.1f);
    ASSERT_TRUE(joined);
    const QVector<Point2> walk = Walk(*joined);
    ASSERT_EQ(walk.size(), 3);
    EXPECT_EQ(walk.first(), Point2(-10, 0));
    EXPECT_EQ(walk.last(), Point2(0.05f, 10));
    EXPECT_EQ(joined->prims.Size(), 2);
    EXPECT_TRUE(joined->HasCacheBits(Shape::BoundsStale));

    // b's transform is applied to its nodes; a's transform is baked in.
    auto c = Polyline({{0, 0}, {10, 0}});
    auto d = Polyline({{0, 0}, {0, 10}});
    c->transform = Matrix2x3::FromTranslation(Point2(5, 5));
    d->transform = Matrix2x3::FromTranslation(Point2(15, 5));
    auto cd = JoinPathsAtNearestEnds(c.get(), d.get(), 0.01f);
    ASSERT_TRUE(cd);
    EXPECT_EQ(Walk(*cd), (QVector<Point2>{{5, 5}, {15, 5}, {15, 15}}));

    // Ends meeting at both sides close the result.
    auto e = Polyline({{0, 0}, {10, 0}});
    auto f = Polyline({{10, 0}, {5, 5}, {0, 0}});
    auto ef = JoinPathsAtNearestEnds(e.get(), f.get(), 0.01f);
    ASSERT_TRUE(ef);
    EXPECT_TRUE(ef->IsClosed());
    EXPECT_EQ(ef->verts.Size(), 3);

    auto closed = Polyline({{0, 0}, {1, 0}, {1, 1}}, true);
    EXPECT_FALSE(JoinPathsAtNearestEnds(closed.get(), a.get(), 5));
    EXPECT_FALSE(JoinPathsAtNearestEnds(a.get(), a.get(), 5));
    EXPECT_FALSE(JoinPathsAtNearestEnds(a.get(), nullptr, 5));
    auto away = Polyline({{100, 100}, {101, 100}});
    EXPECT_FALSE(JoinPathsAtNearestEnds(a.get(), away.get(), 1));
}

TEST(PathEdit, FindOpenEndPrim)
{
    auto path = MakePath({{0, 0}, {1, 0}, {2, 0}, {5, 5}, {6, 5}, {6, 6}},
                         {{0, 0, 1}, {0, 1, 2}, {0, 3, 4}, {0, 4, 5}, {0, 5, 3}});
    int prim = -1;
    EXPECT_TRUE(path->FindOpenEndPrim(0, prim));
    EXPECT_EQ(prim, 0);
    EXPECT_TRUE(path->FindOpenEndPrim(2, prim));
    EXPECT_EQ(prim, 1);
    EXPECT_FALSE(path->FindOpenEndPrim(1, prim)) << "inner node";
    EXPECT_FALSE(path->FindOpenEndPrim(3, prim)) << "on a closed piece";
}

TEST(PathEdit, SubdivideLongPrims)
{
    auto path = Polyline({{0, 0}, {10, 0}, {11, 0}});
    path->verts.Edit(0).c0x = 0.7f; // the power of a derived output path
    path->SubdivideLongPrims(3);
    ASSERT_EQ(path->prims.Size(), 5) << "ceil(10 / 3) = 4 pieces plus the short prim";
    EXPECT_TRUE(path->HasOnlyLines());
    const QVector<Point2> walk = Walk(*path);
    EXPECT_EQ(walk, (QVector<Point2>{{0, 0}, {2.5f, 0}, {5, 0}, {7.5f, 0}, {10, 0}, {11, 0}}));
    EXPECT_EQ(path->verts[1].c0x, 0.7f);
    EXPECT_EQ(path->verts[1].c1y, 0.0f);

    auto curve = MakePath({{0, 0}, {4, 0}}, {{1, 0, 1}});
    curve->SubdivideLongPrims(1);
    EXPECT_EQ(curve->prims.Size(), 4);
    EXPECT_TRUE(curve->HasOnlyLines()) << "a replaced Bezier loses its curvature";
}

TEST(PathEdit, SubdivideLongPrimsRefusesMaximaThatCannotEnd)
{
    for (float maximum : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto path = Polyline({{0, 0}, {10, 0}});
        const auto prims = path->prims.Items();
        path->SubdivideLongPrims(maximum);
        EXPECT_EQ(path->prims.Items(), prims) << maximum;
    }
    // A vanishing maximum is bounded by the piece cap.
    auto path = Polyline({{0, 0}, {10, 0}});
    path->SubdivideLongPrims(1e-30f);
    EXPECT_EQ(path->prims.Size(), PathShape::MaxSubdivisions);
    // So is a length that is not finite.
    auto huge = Polyline({{-3e38f, 0}, {3e38f, 0}});
    huge->SubdivideLongPrims(1.0f);
    EXPECT_EQ(huge->prims.Size(), PathShape::MaxSubdivisions);
}

TEST(PathEdit, SnapPointToOutline)
{
    auto path = Polyline({{0, 0}, {10, 0}, {10, 10}});
    path->transform = Matrix2x3::FromScale(2);
    Point2 p(5, 0.2f); // 0.4 from the outline in world units
    EXPECT_TRUE(path->SnapPointToOutline(p, 1.0f));
    EXPECT_NEAR(p.x, 5, 1e-5);
    EXPECT_NEAR(p.y, 0, 1e-5);
    Point2 far(5, 3);
    EXPECT_FALSE(path->SnapPointToOutline(far, 1.0f));
    EXPECT_EQ(far, Point2(5, 3));
    Point2 beyond(10.5f, -0.1f); // past the end of the first line, near the second's start
    EXPECT_TRUE(path->SnapPointToOutline(beyond, 2.0f));

    auto curve = MakePath({{0, 0}, {10, 0}}, {{1, 0, 1}});
    curve->verts.Edit(0).SetC0(Point2(0, 10));
    curve->verts.Edit(1).SetC1(Point2(10, 10));
    const Point2 top = BezierPointAt(Point2(0, 0), Point2(0, 10), Point2(10, 10), Point2(10, 0), 0.5f);
    Point2 q(top.x, top.y + 0.3f);
    EXPECT_TRUE(curve->SnapPointToOutline(q, 1.0f));
    EXPECT_NEAR(q.x, top.x, 1e-2);
    EXPECT_NEAR(q.y, top.y, 1e-2);
    EXPECT_FALSE(PathShape().SnapPointToOutline(q, 100));
}

TEST(PathEdit, ResnapTabsKeepsTabsOnTheOutline)
{
    CutSetting layer;
    layer.tabSize = 0.5f;
    auto path = Polyline({{0, 0}, {10, 0}});
    path->layer = &layer;
    path->manualTabs = 1;
    path->tabs = {Point2(3, 0.5f), Point2(5, 4)};
    path->ResnapTabs(false, 0); // within 4 x tab size = 2
    EXPECT_EQ(path->tabs, QVector<Point2>{Point2(3, 0)});
    EXPECT_EQ(path->changed, 0u);
    EXPECT_FALSE(layer.changed);

    // Unchanged shapes and automatic tabs are left alone.
    path->tabs = {Point2(3, 1)};
    path->ResnapTabs(false, 0);
    EXPECT_EQ(path->tabs, QVector<Point2>{Point2(3, 1)});
    path->changed = 1;
    path->manualTabs = 0;
    path->ResnapTabs(false, 0);
    EXPECT_EQ(path->tabs, QVector<Point2>{Point2(3, 1)});
    path->manualTabs = 1;
    path->ResnapTabs(true, 0); // forced: 0.001
    EXPECT_TRUE(path->tabs.isEmpty());
}

TEST(PathEdit, SortChildrenByProximityWalksFromTheCorner)
{
    GroupShape group;
    RectShape* far = AddTo<RectShape>(group, 1, 1);
    far->SetTransform(Matrix2x3::FromTranslation(Point2(20, 0)));
    RectShape* near = AddTo<RectShape>(group, 1, 1);
    RectShape* middle = AddTo<RectShape>(group, 1, 1);
    middle->SetTransform(Matrix2x3::FromTranslation(Point2(10, 0)));
    GroupShape::SortChildrenByProximity(group, 0, 0);
    ASSERT_EQ(group.ChildCount(), 3);
    EXPECT_EQ(group.FirstChild(), near);
    EXPECT_EQ(group.FirstChild()->Next(), middle);
    EXPECT_EQ(group.LastChild(), far);
    EXPECT_EQ(far->parent, &group);
    GroupShape::SortChildrenByProximity(group, 1, 0);
    EXPECT_EQ(group.FirstChild(), far);
}
