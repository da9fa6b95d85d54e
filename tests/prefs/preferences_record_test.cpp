/*
 * Checks the record in memory, without files or JSON: its starting values, what assignment and
 * copying carry over, and how font entries are matched. Preferences holds more than the saved
 * options, and a copy leaves part of its state behind, so the tests compare field by field.
 */
#include <gtest/gtest.h>

#include "services/preferences.h"

namespace {

TEST(PreferencesRecord, DefaultsOfRepresentativeKeys)
{
    // These values also matter for existing files: when a key such as GridSpacing is missing,
    // ReadJson leaves the record's value in place, so a changed default changes what such a file
    // loads as.
    const Preferences p;
    // Values as the option tables give them, one or more per group.
    EXPECT_FALSE(p.SimpleMode);
    EXPECT_TRUE(p.ShowDockWindowHelp);
    EXPECT_EQ(p.units, 0);
    EXPECT_EQ(p.ToolButtonSize, 2);
    EXPECT_FLOAT_EQ(p.DisplayFontHeight, 7.0f);
    EXPECT_TRUE(p.Antialiasing);
    EXPECT_FALSE(p.InvertMouseZoom);
    EXPECT_EQ(p.AlignH, 2);
    EXPECT_EQ(p.AlignV, 0);
    EXPECT_EQ(p.CutOrigin, 2);
    EXPECT_EQ(p.GridShade, 224);
    EXPECT_FLOAT_EQ(p.GridSpacing, 10.0f);
    EXPECT_FLOAT_EQ(p.OutputTolerance, 0.05f);
    EXPECT_TRUE(p.ShowShearHandles);
    EXPECT_TRUE(p.LoadDefaultCutLayers);
    EXPECT_FLOAT_EQ(p.DXFAutoClose, 0.01f);
    EXPECT_EQ(p.ProjectSaveVersion, 1);
    EXPECT_FALSE(p.UseExternalFileDialog);
    EXPECT_FALSE(p.BypassSystemDialogs);
    EXPECT_EQ(p.DefaultFontName, QStringLiteral("Arial"));
    EXPECT_FLOAT_EQ(p.DefaultFontHeight, 25.0f);
    EXPECT_FLOAT_EQ(p.RadialArral_Start, 0.0f);
    EXPECT_FLOAT_EQ(p.RadialArral_End, 360.0f);
    EXPECT_EQ(p.RadialArray_NumCopies, 8);
    EXPECT_EQ(p.Optimize_ByGroup, -1);
    EXPECT_FLOAT_EQ(p.Optimize_OverlapDist, 0.025f);
    EXPECT_EQ(p.AutoSaveSeconds, 120);
    EXPECT_FLOAT_EQ(p.WindowPosX, -1.0f);
    EXPECT_FLOAT_EQ(p.MeasurePosY, -1.0f);
    EXPECT_EQ(p.LastBarCode_CodeType, 58);
    EXPECT_EQ(p.LastBarCode_Opt1, -1);
    EXPECT_EQ(p.DefaultDevice, -1);
    EXPECT_TRUE(p.RecentFiles.isEmpty());
    EXPECT_TRUE(p.WindowState.isEmpty());
    EXPECT_TRUE(p.FontFavorites.isEmpty());
    EXPECT_EQ(p.JogAxis, QStringLiteral("X"));
    EXPECT_TRUE(p.ReadingProject);
}

// Assignment copies the saved options and the mirror state, keeps the
// handle switches unless the source keeps them, and never copies the jog
// state or the project-reading flag.
TEST(PreferencesRecord, AssignmentCopiesWhatTheRecordOwns)
{
    // When the source does not keep its handle states, the target retains its own switches, which
    // are true by default. When it does, the false values set below are copied. Both expectations
    // are therefore !keepHandles.
    for (bool keepHandles : {false, true}) {
        SCOPED_TRACE(keepHandles);
        Preferences src;
        src.SaveDragHandleStates = keepHandles;
        src.ShowScaleHandles = false;
        src.ShowShearHandles = false;
        src.GridSpacing = 12.5f;
        src.RecentFiles = QStringList{"/a.kstx"};
        src.FontsHidden.append(KXFont(KXFont::FlagSHX, "romans"));
        src.WindowState = QByteArray("\x01\xff", 2);
        src.MirrorX = true;
        src.ShowHiddenFonts = true;
        src.JogAxis = "Z";
        src.JogSpeeds["Z"] = 3.0f;
        // The opposite of the default true, so a flag copied by mistake would show in the target.
        src.ReadingProject = false;

        // Declared first and assigned on its own line, because "Preferences dst = src" would run
        // the copy constructor instead of the assignment operator.
        Preferences dst;
        dst = src;
        EXPECT_FLOAT_EQ(dst.GridSpacing, 12.5f);
        EXPECT_EQ(dst.RecentFiles, src.RecentFiles);
        ASSERT_EQ(dst.FontsHidden.size(), 1);
        EXPECT_TRUE(dst.FontsHidden[0].IsSameEntry(src.FontsHidden[0]));
        EXPECT_EQ(dst.WindowState, src.WindowState);
        EXPECT_TRUE(dst.MirrorX);
        EXPECT_TRUE(dst.ShowHiddenFonts);
        EXPECT_EQ(dst.ShowScaleHandles, !keepHandles);
        EXPECT_EQ(dst.ShowShearHandles, !keepHandles);
        EXPECT_EQ(dst.JogAxis, QStringLiteral("X"));
        EXPECT_TRUE(dst.JogSpeeds.isEmpty());
        EXPECT_TRUE(dst.ReadingProject);

        // The copy constructor must follow the same handle rule as assignment, so it is checked
        // separately.
        const Preferences copy(src);
        EXPECT_EQ(copy.ShowScaleHandles, !keepHandles);
        EXPECT_FLOAT_EQ(copy.GridSpacing, 12.5f);
    }
}

TEST(KXFontEntry, SameEntryNeedsExactNameAndSameKind)
{
    // FlagHidden does not affect identity, so hiding a font leaves it the same entry. FlagSHX
    // marks another kind of font, so an equal name is not enough, and "arial" does not match
    // "Arial".
    struct Case { KXFont a, b; bool same; };
    const Case cases[] = {
        {KXFont(0, "Arial"), KXFont(0, "Arial"), true},
        {KXFont(0, "Arial"), KXFont(KXFont::FlagHidden, "Arial"), true},
        {KXFont(0, "Arial"), KXFont(KXFont::FlagSHX, "Arial"), false},
        {KXFont(0, "Arial"), KXFont(0, "arial"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.IsSameEntry(c.b), c.same) << c.a.FamilyName.toStdString() << " vs " << c.b.FamilyName.toStdString();
}

} // namespace
