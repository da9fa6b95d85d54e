/*
 * Checks that a cloned shape's variable offset counts on from its source's, also for shapes inside
 * a group, and that AddVariableOffset copes with null, a negative amount and 32-bit wrap-around.
 */
#include <gtest/gtest.h>

#include <limits>

#include "document/addvariableoffset.h"
#include "document/shapecloner.h"
#include "shapetestsupport.h"

TEST(AddVariableOffset, CopiesNumberOnFromTheirSource)
{
    GroupShape group;
    TextShape* text = AddTo<TextShape>(group);
    BarCodeShape* barcode = AddTo<BarCodeShape>(group, 3.0f, 3.0f);
    RectShape* rect = AddTo<RectShape>(group, 1.0f, 1.0f);
    text->variableOffset = 1;
    barcode->variableOffset = 2;

    ShapeCloner cloner;
    // The 5 passes through the group to its children: 1 + 5 gives 6 for the text, 2 + 5 gives 7
    // for the barcode.
    cloner.CloneOne(&group, 5);
    ASSERT_EQ(cloner.clones.size(), 1);
    auto* copy = static_cast<GroupShape*>(cloner.clones[0]);
    auto* copiedText = static_cast<TextShape*>(copy->FirstChild());
    auto* copiedBarcode = static_cast<BarCodeShape*>(copiedText->Next());
    EXPECT_EQ(copiedText->variableOffset, 6);
    EXPECT_EQ(copiedBarcode->variableOffset, 7);
    // A new offset can change the encoded data, so the copied outline counts as stale.
    EXPECT_TRUE(copiedBarcode->HasCacheBits(Shape::OutlineStale));
    EXPECT_TRUE(copiedBarcode->changed);
    EXPECT_EQ(text->variableOffset, 1) << "the source keeps its offset";

    Q_UNUSED(rect);

    AddVariableOffset(nullptr, 3); // nothing to do
    AddVariableOffset(barcode, -2);
    EXPECT_EQ(barcode->variableOffset, 0);

    // An offset from a project file at the 32-bit limit wraps.
    text->variableOffset = std::numeric_limits<qint32>::max();
    AddVariableOffset(text, 1);
    EXPECT_EQ(text->variableOffset, std::numeric_limits<qint32>::min());
}
