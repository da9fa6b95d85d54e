// Conversion of any shape into derived flat output paths.
#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "document/shapetopath.h"
#include "foundation/appstate.h"
#include "shapetestsupport.h"

namespace {

// An empty path fails too, so a conversion that produced no geometry cannot pass as lines.
bool OnlyLines(const PathShape& p)
{
    for (const PathPrim& prim : p.prims)
        if (prim.IsBezier())
            return false;
    return !p.prims.IsEmpty();
}

} // namespace

TEST(ShapeToPath, SimpleShapeBecomesWorldPathUnderTheMatrix)
{
    CutSetting layer;
    GroupShape outer;
    // Both translations add up, which puts the rectangle's centre at (110, 20) in the world: 106
    // to 114 across and 18 to 22 down. The extra scale doubles the size to 16 x 8.
    outer.SetTransform(Matrix2x3::FromTranslation(Point2(100, 0)));
    RectShape* rect = AddTo<RectShape>(outer, 4.0f, 2.0f);
    rect->layer = &layer;
    rect->SetTransform(Matrix2x3::FromTranslation(Point2(10, 20)));
    const Matrix2x3 extra = Matrix2x3::FromScale(2.0f);

    for (const bool withMatrix : {false, true}) {
        SCOPED_TRACE(withMatrix ? "with matrix" : "two-argument form");
        std::unique_ptr<Shape> out = withMatrix ? ShapeToPath(rect, 0.01f, extra) : ShapeToPath(rect, 0.01f);
        // Asserted rather than expected, because the static_cast below relies on the type.
        ASSERT_EQ(out->GetType(), ShapeType::Path);
        auto* path = static_cast<PathShape*>(out.get());
        EXPECT_TRUE(OnlyLines(*path));
        // The world position sits in the vertices themselves; a leftover transform would apply it
        // a second time.
        EXPECT_TRUE(path->transform.IsIdentity());
        EXPECT_EQ(path->layer, &layer);
        // The result has no place in the source tree, so it records the group its source came
        // from.
        EXPECT_EQ(path->sourceGroup, &outer);
        const Matrix2x3 m = withMatrix ? rect->GetWorldMatrix().Multiply(extra) : rect->GetWorldMatrix();
        EXPECT_TRUE(RectNear(path->GetBounds(), MappedBox(m, 4.0f, 2.0f)));
    }
    EXPECT_EQ(ShapeToPath(nullptr, 0.01f), nullptr);
}

TEST(ShapeToPath, GroupBecomesMarkedGroupOfConvertedChildren)
{
    GroupShape top;
    auto* inner = AddTo<GroupShape>(top);
    inner->SetTransform(Matrix2x3::FromTranslation(Point2(0, 50)));
    AddTo<RectShape>(*inner, 1.0f, 1.0f);
    auto* nested = AddTo<GroupShape>(*inner);
    AddTo<EllipseShape>(*nested, 3.0f, 2.0f);
    AddTo<PolygonShape>(*inner, 2.0f, 2.0f, 5);

    // The counter is global and other tests may have raised it, so the difference is compared.
    const int before = AppState::DerivedCutPathGroupCount;
    // The inner group is converted, not the top one, which is why its sourceGroup is top.
    std::unique_ptr<Shape> out = ShapeToPath(inner, 0.01f);
    // One for the converted group and one for its nested group.
    EXPECT_EQ(AppState::DerivedCutPathGroupCount, before + 2);
    ASSERT_EQ(out->GetType(), ShapeType::Group);
    auto* group = static_cast<GroupShape*>(out.get());
    EXPECT_TRUE(group->derivedCutPath);
    EXPECT_EQ(group->sourceGroup, &top);
    ASSERT_EQ(group->ChildCount(), 3);

    // Children in source order; the nested group keeps its nesting.
    const int types[] = {ShapeType::Path, ShapeType::Group, ShapeType::Path};
    // The child count asserted above keeps the index inside the three-entry array.
    int i = 0;
    for (Shape* c = group->FirstChild(); c; c = c->Next(), ++i) {
        EXPECT_EQ(c->GetType(), types[i]);
        EXPECT_EQ(c->parent, group);
    }
    auto* convertedNested = static_cast<GroupShape*>(group->FirstChild()->Next());
    EXPECT_TRUE(convertedNested->derivedCutPath);
    EXPECT_EQ(convertedNested->sourceGroup, inner);
    // The ellipse sits two groups deep, yet its path holds world coordinates: the 50 from the
    // inner group shows up as 50 - 2 = 48.
    auto* ellipse = static_cast<PathShape*>(convertedNested->FirstChild());
    EXPECT_TRUE(OnlyLines(*ellipse));
    // The flattened ellipse stays within the tolerance of the true one at (0, 50).
    EXPECT_TRUE(RectNear(ellipse->GetBounds(), QRectF(-3, 48, 6, 4), 0.011));
    // The group's bounds follow its new children.
    EXPECT_TRUE(RectNear(group->GetBounds(), QRectF(-3, 48, 6, 4), 0.011));
}

TEST(ShapeToPath, ArrayBecomesGroupOfItsCopiesWhichAreThenGone)
{
    CutSetting layer;
    RectShape source(5, 5); // 10 x 10 around the origin
    source.layer = &layer;
    ArrayShape array;
    array.AddSources({&source});
    array.grid.numCols = 3;
    array.grid.numRows = 2;
    array.refreshNeeded = true;

    // Taken once the source and the array exist, so the later comparison covers just what the
    // conversion creates.
    const int liveBefore = Shape::LiveCount();
    {
        std::unique_ptr<Shape> out = ShapeToPath(&array, 0.01f, Matrix2x3::FromTranslation(Point2(0, 1000)));
        ASSERT_EQ(out->GetType(), ShapeType::Group);
        auto* group = static_cast<GroupShape*>(out.get());
        EXPECT_TRUE(group->derivedCutPath);
        // Every cell but the first, which shows the source itself.
        ASSERT_EQ(group->ChildCount(), 5);
        // The conversion builds the array's copies for its own use and has to empty the list
        // again, or the array would hold pointers to deleted shapes.
        EXPECT_TRUE(array.grid.copies.empty());
        // Cells 15 apart; the extra matrix moves everything 1000 down.
        EXPECT_TRUE(RectNear(group->FirstChild()->GetBounds(), QRectF(10, 995, 10, 10)));
        // Columns at 0, 15 and 30 reach from -5 to 35. The source's own cell is left out, but the
        // second row still starts at -5. Rows at 1000 and 1015 span 995 to 1020, hence 40 x 25.
        EXPECT_TRUE(RectNear(group->GetBounds(), QRectF(-5, 995, 40, 25)));
        for (Shape* c = group->FirstChild(); c; c = c->Next()) {
            EXPECT_EQ(c->GetType(), ShapeType::Path);
            EXPECT_EQ(c->layer, &layer);
        }
    }
    // The temporary copies and the result are all deleted.
    EXPECT_EQ(Shape::LiveCount(), liveBefore);
}
