/*
 * Pins the product name and builds the display name from name, space and version.
 */
#include "foundation/productinfo.h"

#include <gtest/gtest.h>

TEST(ProductInfo, DisplayNameIsNameAndVersion)
{
    EXPECT_EQ(ProductInfo::Name(), "Kestrelux");
    EXPECT_EQ(ProductInfo::DisplayName(), "Kestrelux " + ProductInfo::Version());
}
