/*
 * Advances the auto-rotate angles of three like fill layers and checks that only the one both in
 * use and set to output turns.
 */
#include "layers/layerqueries.h"

#include <gtest/gtest.h>

#include "document/cutsetting.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"

TEST(LayerQueries, AdvanceAutoRotateAnglesTurnsOnlyLayersInUseAndOutput)
{
    AppState state;
    BuildLayerTable();
    auto fill = [&](int i) -> SubLayer& {
        CutSetting& s = *state.vectorLayers[size_t(i)];
        SubLayer& sub = s.GetSubLayer();
        sub.type = CutType::Fill;
        sub.autoRotate = true;
        sub.numPasses = 3;
        sub.anglePerPass = 10;
        return sub;
    };
    SubLayer& used = fill(0);
    SubLayer& unused = fill(1);
    SubLayer& off = fill(2);
    state.vectorLayers[0]->useCount = 2;
    state.vectorLayers[1]->useCount = 0;
    state.vectorLayers[2]->useCount = 1;
    state.vectorLayers[2]->doOutput = false;

    EXPECT_TRUE(AdvanceAutoRotateAngles());
    EXPECT_TRUE(AdvanceAutoRotateAngles());
    // Each call adds the passes times the angle per pass, 3 * 10 = 30 degrees, so two calls give
    // 60.
    EXPECT_EQ(used.autoRotateOffset, 60.0f);
    EXPECT_EQ(unused.autoRotateOffset, 0.0f);
    EXPECT_EQ(off.autoRotateOffset, 0.0f);

    used.autoRotate = false;
    // The result tells whether any layer turned. With auto-rotate off on the used layer, the other
    // two still don't count, and the offset already reached is kept.
    EXPECT_FALSE(AdvanceAutoRotateAngles()) << "nothing left to turn";
    EXPECT_EQ(used.autoRotateOffset, 60.0f);
}
