/*
 * Checks how layer settings travel between the running application, a Preferences record and JSON.
 * WriteJson collects them from the layer lists and default settings, ReadJson only holds them in
 * the record, and Apply() puts them into effect. Each test creates an AppState before it touches a
 * layer or applies a record, and builds the layer table where it needs one.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"

namespace {

// The layer keys come from the application's layer lists and default
// settings, and go back there only when a record is applied.
TEST(PreferencesLayers, LayerKeysTravelThroughTheFile)
{
    // Declared outside the block so that it outlives the first AppState. The second one starts
    // with newly built layers, so the changed values can reach it only through this object.
    QJsonObject saved;
    {
        AppState app;
        BuildLayerTable();
        GetCutSetting(4, false)->GetSubLayer().maxPower = 42.0f;
        GetCutSetting(7, true)->dpi = 300.0f;
        Preferences p;
        p.Apply();  // makes the default settings
        app.defaultVectorSetting->GetSubLayer().maxPower = 11.0f;
        app.defaultImageSetting->GetSubLayer().type = CutType::Image;
        app.defaultImageSetting->dpi = 500.0f;
        saved = p.WriteJson();
        // Every layer of both lists but the tool layers, which go apart.
        int nonTool = 0;
        // The two lists are joined and the tool layers left out of the count, because those are
        // written to ToolCutList.
        for (CutSetting* s : GetCutSettingList(false) + GetCutSettingList(true))
            nonTool += s->GetCutType() != CutType::Tool ? 1 : 0;
        EXPECT_GE(nonTool, 60);
        EXPECT_EQ(saved.value("CutList").toArray().size(), nonTool);
        EXPECT_EQ(saved.value("ToolCutList").toArray().size(), 2);
        EXPECT_TRUE(saved.value("DefaultCutSetting").isObject());
        EXPECT_TRUE(saved.value("DefaultImgSetting").isObject());
    }

    AppState app;
    BuildLayerTable();
    Preferences p;
    p.ReadJson(saved);
    EXPECT_NE(GetCutSetting(4, false)->GetSubLayer().maxPower, 42.0f) << "reading alone changes no layer";
    // Gives a live layer a priority other than -1, so the loop at the end shows that Apply()
    // resets it.
    GetCutSetting(2, false)->priority = 5;
    p.Apply();
    EXPECT_EQ(GetCutSetting(4, false)->GetSubLayer().maxPower, 42.0f);
    EXPECT_EQ(GetCutSetting(7, true)->dpi, 300.0f);
    ASSERT_TRUE(app.defaultVectorSetting && app.defaultImageSetting);
    // Two separate objects are required: with a shared one, the image values would overwrite the
    // vector values.
    EXPECT_NE(app.defaultVectorSetting.get(), app.defaultImageSetting.get());
    EXPECT_EQ(app.defaultVectorSetting->GetSubLayer().maxPower, 11.0f);
    EXPECT_EQ(app.defaultImageSetting->dpi, 500.0f);
    EXPECT_EQ(app.defaultImageSetting->GetCutType(), CutType::Image);
    for (CutSetting* s : GetCutSettingList(false) + GetCutSettingList(true))
        EXPECT_EQ(s->priority, -1);
}

TEST(PreferencesLayers, DefaultImageSettingIsAlwaysAnImageLayer)
{
    AppState app;
    BuildLayerTable();
    // Its JSON describes a Line layer but is stored under the image key, so Apply() has to force
    // the type instead of trusting the file.
    CutSetting line;  // a Line layer
    QJsonObject lineJson;
    line.WriteJson(lineJson, false);
    Preferences p;
    p.ReadJson(QJsonObject{{"DefaultImgSetting", lineJson}});
    p.Apply();
    ASSERT_TRUE(app.defaultImageSetting);
    EXPECT_EQ(app.defaultImageSetting->GetCutType(), CutType::Image);
}

TEST(PreferencesLayers, ImageCacheStartsAsAnImageLayerWithoutASavedOne)
{
    // Made by the preferences (no layer table built) or by the table: the
    // same start values either way.
    for (bool table : {false, true}) {
        // A new AppState per pass keeps settings made in the first pass from hiding what the
        // second one creates.
        AppState app;
        if (table)
            BuildLayerTable();
        Preferences p;
        p.Apply();
        ASSERT_TRUE(app.defaultImageSetting) << table;
        const CutSetting& s = *app.defaultImageSetting;
        EXPECT_EQ(s.GetCutType(), CutType::Image) << table;
        EXPECT_EQ(s.GetSubLayer().minPower, 20.0f) << table;
        EXPECT_EQ(s.GetSubLayer().maxPower, 20.0f) << table;
        EXPECT_EQ(s.ditherMode, ImageMode::Stucki) << table;
        EXPECT_EQ(s.dpi, 254.0f) << table;
        EXPECT_EQ(app.defaultVectorSetting->GetCutType(), CutType::Line) << table;
    }
}

} // namespace
