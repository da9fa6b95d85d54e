// Flat copies of outlines: a copy that would equal its outline node for node
// holds the outline's lists, and is exactly the copy the full build makes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "document/pathdatapool.h"
#include "document/pathshape.h"
#include "document/simplifypath.h"
#include "pathtestsupport.h"

namespace {

// Comparing with == would call -0.0 and 0.0 equal and a NaN unequal to itself; comparing the bytes
// does neither. The case with a node at minus zero depends on this.
bool SameFloatBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Node for node and bit for bit, the start node and direction too.
void ExpectSameFlatCopy(const PathShape& a, const PathShape& b)
{
    // The loops index b by a's sizes, so a mismatch has to stop here. A failed ASSERT leaves only
    // this helper; the calling test carries on with its next check.
    ASSERT_EQ(a.verts.Size(), b.verts.Size());
    ASSERT_EQ(a.prims.Size(), b.prims.Size());
    for (int i = 0; i < a.verts.Size(); ++i) {
        const PathVertex& u = a.verts[i];
        const PathVertex& v = b.verts[i];
        EXPECT_TRUE(SameFloatBits(u.x, v.x) && SameFloatBits(u.y, v.y) && SameFloatBits(u.c0x, v.c0x)
                    && SameFloatBits(u.c0y, v.c0y) && SameFloatBits(u.c1x, v.c1x) && SameFloatBits(u.c1y, v.c1y)
                    && u.sm == v.sm)
            << "vertex " << i;
    }
    for (int i = 0; i < a.prims.Size(); ++i)
        EXPECT_EQ(a.prims[i], b.prims[i]) << "prim " << i;
    EXPECT_EQ(a.startVertex, b.startVertex);
    EXPECT_EQ(a.cutDirection, b.cutDirection);
    EXPECT_EQ(a.tabs, b.tabs);
    EXPECT_EQ(a.layer, b.layer);
}

// make builds a new source each time, shares says whether the copy may hold the source's lists,
// and extra is the matrix handed to ToFlatPath, identity unless a row sets it.
struct FlatCase {
    const char* name;
    bool shares;
    std::function<std::unique_ptr<PathShape>()> make;
    Matrix2x3 extra = Matrix2x3::Identity;
};

std::unique_ptr<PathShape> Square()
{
    return Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
}

} // namespace

TEST(FlatCopy, SharedListsAreExactlyTheBuiltCopy)
{
    // Declared outside the loop because the row with pooled lists captures them by reference; they
    // outlive the source made from that row.
    PathDataPool vertexPool, primPool;
    // Sharing is expected only where the build would leave the lists as they are. In the row with
    // too short a prim, the step from (10, 0) to (10, 0.001) is a tenth of the 0.01 passed to
    // ToFlatPath; in the straight run, (5, 0) lies on the line from (0, 0) to (10, 0) and adds
    // nothing to the outline.
    const FlatCase cases[] = {
        {"plain square", true, [] { return Square(); }},
        {"square with a start node and a direction", true,
         [] {
             auto p = Square();
             // Start node, direction and tabs are kept beside the two lists, so they do not
             // prevent sharing, but the copy still has to carry them over.
             p->startVertex = 2;
             p->cutDirection = 1;
             p->tabs = {Point2(5, 0)};
             return p;
         }},
        {"open polyline", true, [] { return Polyline({{0, 0}, {4, 1}, {8, 0}}); }},
        {"moved by its transform", false,
         [] {
             auto p = Square();
             p->SetTransform(Matrix2x3::FromTranslation(Point2(1, 2)));
             return p;
         }},
        {"moved by the job", false, [] { return Square(); }, Matrix2x3::FromTranslation(Point2(0, 1))},
        {"at half power", false,
         [] {
             auto p = Square();
             p->powerScale = 0.5f;
             return p;
         }},
        {"node at minus zero", false, [] { return Polyline({{-0.0f, 5}, {10, 0}, {10, 10}}, true); }},
        {"curve", false,
         [] {
             // With both control points at height 5 the curve rises to 3.75 in its middle, far
             // from the straight line between its ends, so a flat copy cannot make do with these
             // two nodes.
             auto p = MakePath({{0, 0}, {10, 0}}, {{PathPrim::BezierType, 0, 1}, {PathPrim::LineType, 1, 0}});
             p->verts.Edit(0).SetC0(Point2(3, 5));
             p->verts.Edit(1).SetC1(Point2(7, 5));
             return p;
         }},
        {"nodes met out of order", false,
         [] { return MakePath({{0, 0}, {10, 0}, {10, 10}}, {{0, 1, 2}, {0, 2, 0}, {0, 0, 1}}); }},
        {"unused node", false,
         [] {
             auto p = Square();
             p->AddVertex(PathVertex::Line(50, 50));
             return p;
         }},
        {"start node out of range", false,
         [] {
             auto p = Square();
             p->startVertex = 9;
             return p;
         }},
        {"two nodes at one place", false,
         [] { return MakePath({{0, 0}, {10, 0}, {10, 0}, {0, 10}}, {{0, 0, 1}, {0, 2, 3}, {0, 3, 0}}); }},
        {"too short a prim", false, [] { return Polyline({{0, 0}, {10, 0}, {10, 0.001f}, {0, 10}}, true); }},
        {"node on a straight run", false, [] { return Polyline({{0, 0}, {5, 0}, {10, 0}, {0, 10}}, true); }},
        {"lists in a pool", false,
         [&] {
             auto p = Square();
             RegisterPathInPools(*p, vertexPool, primPool);
             return p;
         }},
        {"unsharable lists", false,
         [] {
             auto p = Square();
             p->verts.SetUnsharable(true);
             return p;
         }},
    };
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PathShape> source = c.make();
        // The last argument permits sharing; with false the full build runs, and its result is the
        // reference for the shared copy.
        std::unique_ptr<PathShape> shared = source->ToFlatPath(0.01f, c.extra, true);
        std::unique_ptr<PathShape> built = source->ToFlatPath(0.01f, c.extra, false);
        EXPECT_EQ(shared->verts.SharesArrayWith(source->verts), c.shares);
        EXPECT_EQ(shared->prims.SharesArrayWith(source->prims), c.shares);
        EXPECT_FALSE(built->verts.SharesArrayWith(source->verts));
        ExpectSameFlatCopy(*shared, *built);
        EXPECT_EQ(shared->verts.Pool(), nullptr) << "a flat copy belongs to no pool";
    }
}

TEST(FlatCopy, EditsOfEitherSideLeaveTheOtherAlone)
{
    std::unique_ptr<PathShape> source = Square();
    std::unique_ptr<PathShape> copy = source->ToFlatPath(0.01f, Matrix2x3::Identity, true);
    // Without shared lists at this point the edits below would prove nothing about keeping the two
    // sides apart.
    ASSERT_TRUE(copy->verts.SharesArrayWith(source->verts));

    copy->verts.Edit(0).x = 3.0f;
    copy->Reverse();
    EXPECT_EQ(source->verts[0].x, 0.0f);
    EXPECT_EQ(source->prims[0], (PathPrim{0, 0, 1}));

    // The first copy got lists of its own when it was edited, so the opposite direction needs a
    // new copy that still shares with the source.
    std::unique_ptr<PathShape> again = source->ToFlatPath(0.01f, Matrix2x3::Identity, true);
    source->verts.Edit(1).y = 7.0f;
    EXPECT_EQ(again->verts[1].y, 0.0f);
}

TEST(FlatCopy, CompactCheckAgreesWithCompact)
{
    // The table names no expected answers: each path is judged by what Compact does to it. The
    // last one is an empty path.
    const std::function<std::unique_ptr<PathShape>()> paths[] = {
        [] { return Square(); },
        [] { return Polyline({{0, 0}, {1, 0}, {2, 0}}); },
        [] { return MakePath({{0, 0}, {1, 0}, {1, 0}, {2, 0}}, {{0, 0, 1}, {0, 2, 3}}); },       // twin nodes
        [] { return MakePath({{0, 0}, {1, 0}, {2, 0}}, {{0, 1, 2}, {0, 0, 1}}); },                // chain from its middle
        [] { return MakePath({{0, 0}, {1, 0}, {2, 0}}, {{0, 0, 1}, {0, 1, 2}, {0, 0, 2}}); },     // two breaks
        [] { return MakePath({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0, 1}, {0, 2, 3}}); },        // two pieces
        [] { return MakePath({{5, 5}, {0, 0}, {1, 0}}, {{0, 1, 2}, {0, 2, 0}}); },                // renumbered
        [] {
            auto p = Square();
            p->AddVertex(PathVertex::Line(9, 9));
            return p;
        },
        [] {
            auto p = Square();
            p->startVertex = 3;
            return p;
        },
        [] {
            auto p = Polyline({{0, 0}, {1, 0}});
            p->startVertex = 5;
            return p;
        },
        [] { return std::make_unique<PathShape>(); },
    };
    int i = 0;
    for (const auto& make : paths) {
        SCOPED_TRACE(i++);
        std::unique_ptr<PathShape> path = make();
        // Lists and start node are saved first because Compact works in place. IsCompact must be
        // asked before it too, and has to be true exactly when Compact then changes none of the
        // three.
        const QVector<PathVertex> verts = path->verts.Items();
        const QVector<PathPrim> prims = path->prims.Items();
        const int start = path->startVertex;
        const bool compact = path->IsCompact();
        path->Compact();
        EXPECT_EQ(compact, path->verts.Items() == verts && path->prims.Items() == prims && path->startVertex == start);
    }
}
