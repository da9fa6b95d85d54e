#include <gtest/gtest.h>

#include "document/shaperasterizer.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

struct WithPreferences : ::testing::Test
{
    AppState state;
    WithPreferences() { state.preferences = MakeOwned<Preferences>(); }
};

} // namespace

TEST_F(WithPreferences, SetupAreaPlacesTheRectangleInMachineOrientation)
{
    // Where the rectangle's minimum corner (smallest x and y) lands.
    const struct { bool mirrorX; bool mirrorY; QPointF minCorner; } cases[] = {
        {false, false, {0, 1000}},
        {false, true, {0, 0}},
        {true, false, {1000, 1000}},
        {true, true, {1000, 0}},
    };
    for (const auto& c : cases) {
        state.preferences->MirrorX = c.mirrorX;
        state.preferences->MirrorY = c.mirrorY;
        ShapeRasterizer r;
        r.DPI = 254;
        r.SetupArea(Rect2(20, 30, 100, 100));
        EXPECT_EQ(r.pixelWidth, 1000.0f);
        EXPECT_EQ(r.pixelHeight, 1000.0f);
        const QPointF p = r.documentToPixel.map(QPointF(20, 30));
        EXPECT_NEAR(p.x(), c.minCorner.x(), 1e-3) << c.mirrorX << c.mirrorY;
        EXPECT_NEAR(p.y(), c.minCorner.y(), 1e-3) << c.mirrorX << c.mirrorY;
        const QPointF centre = r.documentToPixel.map(QPointF(70, 80));
        EXPECT_NEAR(centre.x(), 500, 1e-3);
        EXPECT_NEAR(centre.y(), 500, 1e-3);
        const QPointF back = r.pixelToDocument.map(p);
        EXPECT_NEAR(back.x(), 20, 1e-4);
        EXPECT_NEAR(back.y(), 30, 1e-4);
        EXPECT_NEAR(r.pixelAreaDocument.x, 20, 1e-4);
        EXPECT_NEAR(r.pixelAreaDocument.w, 100, 1e-4);
        EXPECT_EQ(r.pixelRect, Rect2(0, 0, 1000, 1000));
    }
}

TEST_F(WithPreferences, SetupAreaRoundsUpAndCoversTheRectangle)
{
    state.preferences->DisplayTolerance = 0.5f;
    ShapeRasterizer r;
    r.DPI = 254;
    r.SetupArea(Rect2(0, 0, 10.05f, 4.0f));
    EXPECT_EQ(r.pixelWidth, 101.0f);
    EXPECT_EQ(r.pixelHeight, 40.0f);
    EXPECT_FLOAT_EQ(r.squaredTolerance, 0.25f);
    // One scale for both axes, the smaller ratio: the picture covers at
    // least the rectangle.
    EXPECT_TRUE(r.pixelAreaDocument.ContainsRectWithMargin(Rect2(0, 0, 10.05f, 4.0f), 1e-4f));
    EXPECT_NEAR(r.documentToPixel.m11(), -r.documentToPixel.m22(), 1e-9);
}
