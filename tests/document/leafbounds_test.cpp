#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "document/groupshape.h"
#include "document/leafbounds.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "platform/usablecores.h"

namespace {

bool SameBits(const Rect2& a, const Rect2& b) { return std::memcmp(&a, &b, sizeof(Rect2)) == 0; }

// A drawing as an import delivers it: groups with their own matrices
// holding thousands of curved paths of uneven length, a rectangle among
// them. Built from a seed, so two calls give equal trees.
std::unique_ptr<GroupShape> MakeDrawing(unsigned seed, int groups, int pathsPerGroup)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-300.0f, 300.0f);
    std::uniform_int_distribution<int> nodes(2, 40);
    auto root = std::make_unique<GroupShape>();
    root->SetTransform(Matrix2x3(0.5f, 0.1f, -0.2f, 0.75f, 12.5f, -3.0f));
    for (int g = 0; g < groups; ++g) {
        auto group = std::make_unique<GroupShape>();
        group->SetTransform(Matrix2x3(1.0f + 0.01f * float(g), 0.0f, 0.05f, 0.9f, float(g), -float(g)));
        for (int p = 0; p < pathsPerGroup; ++p) {
            auto path = std::make_unique<PathShape>();
            const int n = nodes(rng);
            for (int i = 0; i < n; ++i) {
                PathVertex v = PathVertex::Line(coord(rng), coord(rng));
                v.SetC0(Point2(coord(rng), coord(rng)));
                v.SetC1(Point2(coord(rng), coord(rng)));
                path->AddVertex(v);
            }
            for (int i = 0; i + 1 < n; ++i)
                path->AddPrim(i % 3 == 0 ? PathPrim::LineType : PathPrim::BezierType, i, i + 1);
            group->AddChild(std::move(path), false);
        }
        auto rect = std::make_unique<RectShape>(5.0f, 3.0f);
        group->AddChild(std::move(rect), false);
        root->AddChild(std::move(group), false);
    }
    return root;
}

void CollectLeaves(Shape* shape, std::vector<Shape*>& out)
{
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectLeaves(c, out);
    } else {
        out.push_back(shape);
    }
}

} // namespace

// The bounds worked out on several threads are the very bits one thread
// gives, for every path and for the groups that unite them; a tree too small
// to share out is left as it was.
TEST(LeafBounds, SameBoundsAsOneThread)
{
    struct Case {
        int groups;
        int pathsPerGroup;
        bool shared; // large enough to be shared out
    };
    const Case cases[] = {{3, 700, true}, {40, 30, true}, {2, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groups << " groups of " << c.pathsPerGroup);
        std::unique_ptr<GroupShape> serial = MakeDrawing(7, c.groups, c.pathsPerGroup);
        std::unique_ptr<GroupShape> shared = MakeDrawing(7, c.groups, c.pathsPerGroup);
        const Rect2 expected = serial->GetBounds();
        const Rect2 expectedPath = serial->GetPathBounds();

        ComputeLeafBounds(shared.get());
        std::vector<Shape*> leaves;
        CollectLeaves(shared.get(), leaves);
        int known = 0;
        for (Shape* s : leaves)
            known += s->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale) ? 0 : 1;
        const int paths = c.groups * c.pathsPerGroup;
        if (c.shared && UsableCores() > 1)
            EXPECT_EQ(known, paths) << "every path known, the rectangles left";
        else if (!c.shared)
            EXPECT_EQ(known, 0);

        EXPECT_TRUE(SameBits(shared->GetBounds(), expected));
        EXPECT_TRUE(SameBits(shared->GetPathBounds(), expectedPath));
        std::vector<Shape*> serialLeaves;
        CollectLeaves(serial.get(), serialLeaves);
        ASSERT_EQ(leaves.size(), serialLeaves.size());
        for (size_t i = 0; i < leaves.size(); ++i) {
            ASSERT_TRUE(SameBits(leaves[i]->GetBounds(), serialLeaves[i]->GetBounds())) << "leaf " << i;
            ASSERT_TRUE(SameBits(leaves[i]->GetPathBounds(), serialLeaves[i]->GetPathBounds())) << "leaf " << i;
        }
    }
}
