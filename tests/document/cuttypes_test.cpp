/*
 * Pins the fixed texts that stand for cut types, image modes, lead styles and scan options. Values
 * outside a table give an empty text, while an unknown text gives the caller's fallback or, for
 * image mode names, Threshold. Matching is exact, including case and spaces.
 */
#include "document/cuttypes.h"

#include <gtest/gtest.h>

TEST(CutTypes, KeysAndNamesCoverTheTableAndNothingElse)
{
    struct Case {
        int type;
        const char* key;
        const char* name;
    };
    // ScanPlusCut has no text of its own although "Scan+Cut" is accepted when reading. The values
    // -1, 6 and 1000 lie outside the table.
    const Case cases[] = {
        {CutType::Line, "Cut", "Line"},
        {CutType::Fill, "Scan", "Fill"},
        {CutType::OffsetFill, "Offset", "Offset Fill"},
        {CutType::ScanPlusCut, "", ""},
        {CutType::Image, "Image", "Image"},
        {CutType::Tool, "Tool", "Tool"},
        {-1, "", ""},
        {6, "", ""},
        {1000, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CutTypeKey(c.type), QString(c.key));
        EXPECT_EQ(CutTypeDisplayName(c.type), QString(c.name));
    }
    EXPECT_EQ(CutTypeFromKey("Scan+Cut", -1), int(CutType::ScanPlusCut));
    EXPECT_EQ(CutTypeFromKey("Offset", -1), int(CutType::OffsetFill));
    EXPECT_EQ(CutTypeFromKey("cut", 4), 4) << "keys are case-sensitive";
    EXPECT_EQ(CutTypeFromKey("", 2), 2);
}

TEST(CutTypes, ImageModeNamesRoundTripAndUnknownTextIsThreshold)
{
    // The name and the key are separate texts, so each must lead back to the same mode. The
    // fallback -1 is no valid mode and exposes a key that is not found.
    for (int mode = 0; mode <= 12; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ImageModeFromName(ImageModeName(mode)), mode);
        EXPECT_EQ(ImageModeFromKey(ImageModeKey(mode), -1), mode);
    }
    EXPECT_EQ(ImageModeName(ImageMode::DotMode), "Dot Mode");
    EXPECT_EQ(ImageModeName(ImageMode::Slice3D), "3DSlice");
    EXPECT_EQ(ImageModeKey(ImageMode::Stucki), "stucki");
    EXPECT_EQ(ImageModeKey(ImageMode::DotMode), "dotmode");
    EXPECT_EQ(ImageModeName(13), "");
    EXPECT_EQ(ImageModeName(-1), "");
    EXPECT_EQ(ImageModeKey(13), "");
    // Names take no fallback argument, so wrong case or a trailing space ends in Threshold.
    EXPECT_EQ(ImageModeFromName("dot mode"), int(ImageMode::Threshold));
    EXPECT_EQ(ImageModeFromName("Stucki "), int(ImageMode::Threshold));
    EXPECT_EQ(ImageModeFromKey("Stucki", 7), 7);
}

TEST(CutTypes, EnumeratedSubLayerValuesHaveTheirTexts)
{
    EXPECT_EQ(LeadStyleKey(1), "arc");
    EXPECT_EQ(LeadStyleKey(0), "line");
    EXPECT_EQ(LeadStyleKey(2), "");
    EXPECT_EQ(LeadStyleFromKey("line", 1), 0);
    // The fallback comes back unchanged for an unknown text.
    EXPECT_EQ(LeadStyleFromKey("curve", 1), 1);
    EXPECT_EQ(ScanOptKey(0), "individual");
    EXPECT_EQ(ScanOptKey(1), "byGroup");
    EXPECT_EQ(ScanOptKey(2), "mergeAll");
    EXPECT_EQ(ScanOptKey(3), "");
    EXPECT_EQ(ScanOptFromKey("byGroup", 2), 1);
    EXPECT_EQ(ScanOptFromKey("bygroup", 2), 2);
}
