#include <gtest/gtest.h>

#include "foundation/appstate.h"
#include "text/fontregistry.h"
#include "text/shxfont.h"

TEST(FontRegistry, SystemFontsByNameWithoutCase)
{
    const KXFont font = FontRegistry::GetTTFFont("dejavu sans");
    ASSERT_FALSE(font.IsNull()) << "fonts-dejavu-core is part of the set-up";
    EXPECT_EQ(font.FamilyName, QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(font.IsSHX());
    EXPECT_TRUE(FontRegistry::HasFont("DEJAVU SANS"));
    EXPECT_TRUE(FontRegistry::GetTTFFont("No Such Font 1234").IsNull());
    EXPECT_FALSE(FontRegistry::HasFont("No Such Font 1234"));
    EXPECT_FALSE(FontRegistry::HasFont(""));
}

TEST(FontRegistry, SingleLineFontsComeFromTheProgramsRegistry)
{
    EXPECT_TRUE(FontRegistry::GetSHXFont("romans").IsNull()) << "no registry, no SHX fonts";
    AppState state;
    state.fontRegistry = MakeOwned<FontRegistry>();
    KXFont romans(0, "romans");
    state.fontRegistry->RegisterSHXFont(romans);
    // A single-line font that shares a system family's name loses to it.
    state.fontRegistry->RegisterSHXFont(KXFont(0, "DejaVu Sans"));

    const KXFont shx = FontRegistry::GetSHXFont("ROMANS");
    EXPECT_EQ(shx.FamilyName, QStringLiteral("romans"));
    EXPECT_TRUE(shx.IsSHX());
    EXPECT_TRUE(FontRegistry::HasFont("Romans"));
    EXPECT_TRUE(FontRegistry::FindFont("romans").IsSHX());
    EXPECT_FALSE(FontRegistry::FindFont("DejaVu Sans").IsSHX());
    EXPECT_TRUE(FontRegistry::GetTTFFont("romans").IsNull());
}

TEST(SHXFont, HeightAndScale)
{
    SHXFont f;
    EXPECT_EQ(f.height, 100);
    EXPECT_EQ(f.scale, 1.0);
    EXPECT_EQ(f.flags, 1);
    f.SetHeight(0);
    EXPECT_EQ(f.height, 100) << "below 1 is ignored";
    f.SetHeight(40);
    EXPECT_EQ(f.scale, 1.0) << "no native height";
    f.nativeHeight = 8;
    f.SetHeight(40);
    EXPECT_EQ(f.height, 40);
    EXPECT_DOUBLE_EQ(f.scale, 5.0);
}
