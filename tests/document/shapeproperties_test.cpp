#include <gtest/gtest.h>

#include "document/rectshape.h"

namespace {

TEST(ShapeProperties, CommonPropertiesStoreAndAnswerByType)
{
    RectShape shape(1, 1);
    qint32 i = 99;
    float f = 99.0f;
    EXPECT_TRUE(shape.SetIntProperty(0, -5));
    EXPECT_TRUE(shape.GetIntProperty(0, i));
    EXPECT_EQ(i, -5);
    EXPECT_TRUE(shape.SetFloatProperty(1, 150.0f));
    EXPECT_FLOAT_EQ(shape.powerScale, 1.5f);
    EXPECT_TRUE(shape.GetIntProperty(1, i)) << "common index: true through either getter";
    EXPECT_EQ(i, -5) << "but only the getter of the property's type writes";
    EXPECT_TRUE(shape.GetFloatProperty(1, f));
    EXPECT_FLOAT_EQ(f, 150.0f);
    EXPECT_TRUE(shape.SetIntProperty(2, 7));
    EXPECT_TRUE(shape.locked);
    EXPECT_TRUE(shape.SetFloatProperty(2, 0.0f)) << "the float setter does not store a bool";
    EXPECT_TRUE(shape.locked);
    EXPECT_FALSE(shape.SetIntProperty(3, 1));
    EXPECT_FALSE(shape.GetFloatProperty(-1, f));
}

} // namespace
