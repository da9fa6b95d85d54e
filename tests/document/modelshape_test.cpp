/*
 * Checks how a mesh of vertices and faces turns into a flat PathShape, either as a wireframe of
 * its edges or as a plain rectangle. Most tests start from the same off-centre cube, set a 3D
 * transform where the result depends on it, and then read the path or the bounds.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "document/modelshape.h"

namespace {

// A unit cube centred at (5, 5, 5), six quads, the faces' windings mixed so
// that a shared edge runs in both directions.
void MakeCube(ModelShape& m)
{
    // The low three bits of i choose x, y and z: i = 5 gives (5.5, 4.5, 5.5).
    for (int i = 0; i < 8; ++i)
        m.vertices.append(Vec3(4.5f + (i & 1), 4.5f + ((i >> 1) & 1), 4.5f + ((i >> 2) & 1)));
    // The first quad runs its edge from 0 to 1, while the third closes from 1 back to 0.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        ModelShape::Face f;
        f.indices = {q[0], q[1], q[2], q[3]};
        m.faces.append(f);
    }
}

} // namespace

TEST(ModelShape, WireframeListsEachSharedEdgeOnce)
{
    ModelShape m;
    MakeCube(m);
    // Turned so that no two corners project onto one point.
    Matrix3x4 t;
    t.RotateDegrees(Vec3(30.0f, 20.0f, 10.0f));
    m.SetTransform3D(t);
    PathShape* path = m.GetPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->verts.Size(), 8);
    EXPECT_EQ(path->prims.Size(), 12);
    QSet<QPair<int, int>> edges;
    // Six quads name 24 edges, each cube edge twice. Sorting the ends makes 0-1 and 1-0 one entry,
    // so 12 distinct pairs among 12 prims leave no duplicate.
    for (const PathPrim& p : path->prims)
        edges.insert({qMin(p.p0, p.p1), qMax(p.p0, p.p1)});
    EXPECT_EQ(edges.size(), 12);

    // The combined matrix centres the cube on its box first.
    const Vec3 centre = Vec3(5, 5, 5).Transform(m.GetCombinedMatrix());
    EXPECT_NEAR(centre.x, 0.0f, 1e-5);
    EXPECT_NEAR(centre.y, 0.0f, 1e-5);
}

TEST(ModelShape, RectangleOutlineAndBoundsWithoutWireframe)
{
    ModelShape m;
    MakeCube(m);
    m.wireframe = false;
    Matrix3x4 t = Matrix3x4::FromScale(10.0f);
    m.SetTransform3D(t);
    m.transform.dx = 100.0f;
    const Rect2 b = m.GetBounds();
    // Centred, the cube spans -0.5 to 0.5; scaled by 10 it spans -5 to 5, and dx moves that to 95
    // to 105.
    EXPECT_NEAR(b.x, 95.0f, 1e-4);
    EXPECT_NEAR(b.w, 10.0f, 1e-4);
    PathShape* path = m.GetPath();
    ASSERT_EQ(path->verts.Size(), 4);
    // The path stays in the shape's own coordinates, so dx is not in its vertices although it is
    // in the bounds.
    EXPECT_EQ(path->verts[0].Pos(), Point2(5.0f, -5.0f));
}

TEST(ModelShape, NeverHitNorSnappedAndBadIndicesAreSkipped)
{
    ModelShape m;
    MakeCube(m);
    EXPECT_FALSE(m.HitTest(Point2(0, 0), 100.0f, nullptr, true));
    EXPECT_FALSE(m.HitTestRect(Rect2(-100, -100, 200, 200), true));
    std::vector<SnapCandidate> out;
    m.FindNearestPoint(Point2(0, 0), 100.0f, out, 0);
    EXPECT_TRUE(out.empty());

    ModelShape broken;
    broken.vertices = {Vec3(0, 0, 0), Vec3(1, 0, 0)};
    ModelShape::Face f;
    // With two vertices, 7 and -2 are out of range. The edges 1 to 7, 7 to -2 and -2 to 0 drop
    // out, which leaves 0 to 1.
    f.indices = {0, 1, 7, -2};
    broken.faces.append(f);
    EXPECT_EQ(broken.GetPath()->prims.Size(), 1) << "edges naming missing vertices are left out";
}
