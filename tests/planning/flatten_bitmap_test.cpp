/*
 * Flattens a cropped bitmap inside a transformed group and checks that the resulting clone stands
 * on its own. The clone's transform has to hold the group's matrix and the job's, while the crop
 * shape, which lies outside the group, takes the job's alone. Running with an identity and a
 * shifted job shows when the crop is shared and when it is copied.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "document/bitmapshape.h"
#include "document/groupshape.h"
#include "planning/cutbuilder.h"
#include "plantestsupport.h"

TEST(FlattenTest, BitmapCloneTakesWorldAndJobTransform)
{
    auto layer = plantest::Layer({CutType::Image});
    auto group = std::make_unique<GroupShape>();
    Matrix2x3 rotate = Matrix2x3::FromTranslation(Point2(50, 0));
    rotate.Rotate(float(M_PI / 2));
    group->SetTransform(rotate);
    auto bitmap = std::make_unique<BitmapShape>(10, 5);
    bitmap->layer = layer.get();
    bitmap->SetTransform(Matrix2x3::FromTranslation(Point2(20, 0)));
    auto crop = plantest::Square(0, 0, 4, layer.get());
    bitmap->cropShape = crop.get();
    // Taken before the move below empties the unique_ptr; the group owns the bitmap from then on.
    BitmapShape* bitmapRaw = bitmap.get();
    group->AddChild(std::move(bitmap), false);

    for (bool identity : {true, false}) {
        SCOPED_TRACE(identity);
        const Matrix2x3 job = identity ? Matrix2x3::Identity : Matrix2x3::FromTranslation(Point2(0, 100));
        CutBuilder b;
        b.AddShape(group.get(), job);
        ASSERT_EQ(b.shapes.size(), 1);
        ASSERT_EQ(b.shapes[0]->GetType(), ShapeType::Bitmap);
        auto* clone = static_cast<BitmapShape*>(b.shapes[0]);
        EXPECT_NE(clone, bitmapRaw);
        EXPECT_EQ(clone->sourceGroup, group.get());
        // Oracle: the clone's centre lands where the document's bitmap
        // centre lands under its world matrix followed by the job transform.
        const Point2 expected = job.Map(bitmapRaw->GetWorldMatrix().Map(Point2(0, 0)));
        const Point2 got = clone->transform.Map(Point2(0, 0));
        EXPECT_NEAR(got.x, expected.x, 1e-4);
        EXPECT_NEAR(got.y, expected.y, 1e-4);
        // The clone's transform already includes the group, so a parent would apply that matrix a
        // second time.
        EXPECT_EQ(clone->parent, nullptr);
        if (identity) {
            // With nothing to move, the clone points at the document's own crop shape, which must
            // therefore outlive the builder's use of it.
            EXPECT_EQ(clone->cropShape, crop.get());
            EXPECT_TRUE(b.temporaries.empty());
        } else {
            ASSERT_EQ(b.temporaries.size(), 1u);
            EXPECT_EQ(clone->cropShape, b.temporaries.front().get());
            // The job adds 100 to y, so (1, 1) lands on (1, 101); the group's rotation plays no
            // part.
            EXPECT_EQ(clone->cropShape->transform.Map(Point2(1, 1)), Point2(1, 101));
        }
        EXPECT_EQ(b.sourceShapes.Value(clone), bitmapRaw);
    }
}
