/*
 * Pins the values the application starts with as literal tables, so a changed style rule, key,
 * dash pattern or test parameter has to be changed here too, and checks how version texts parse
 * and sort. The style sheet is also put to use: its pictures are loaded from the registered
 * resources and a check box is painted with it. The release channel numbers link two parts, since
 * the map's values are the numbers AppVersion gives as channel and orders by.
 */
#include "foundation/appversion.h"
#include "foundation/materialtestparam.h"
#include "foundation/productinfo.h"
#include "foundation/resourcebundles.h"
#include "foundation/startupconstants.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

using namespace StartupConstants;

namespace {

// Counts clearly green and clearly red pixels of a rendered widget.
struct ColourCount {
    int green = 0;
    int red = 0;
};

ColourCount CountColours(const QImage& image)
{
    ColourCount c;
    // One known pixel format keeps the colour reads independent of what the grab delivers.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            // A channel must lead both others by more than 60, which leaves out greys, white and
            // blended edges. For example (200,50,50) is red, while yellow (200,200,0) is neither,
            // as red and green tie. No pixel can count as both.
            if (px.green() > px.red() + 60 && px.green() > px.blue() + 60)
                ++c.green;
            if (px.red() > px.green() + 60 && px.red() > px.blue() + 60)
                ++c.red;
        }
    }
    return c;
}

} // namespace

TEST(StartupConstants, StyleSheetRulesInOrder)
{
    // Order is part of the contract: between rules of equal weight Qt lets the later one win, so
    // the hover, pressed and disabled rules must follow the plain checked and unchecked ones.
    // Empty lines are skipped in the comparison.
    const QStringList expected{
        "QCheckBox { min-height: 1.25em; }",
        "QCheckBox::indicator { width: 16px; height: 16px; }",
        "QCheckBox::indicator:checked { image: url(:/res/icons/switch-on-128-g.png); }",
        "QCheckBox::indicator:unchecked { image: url(:/res/icons/switch-off-128-r.png); }",
        "QCheckBox::indicator:checked:hover { image: url(:/res/icons/switch-on-128-g.png); }",
        "QCheckBox::indicator:unchecked:hover { image: url(:/res/icons/switch-off-128-r.png); }",
        "QCheckBox::indicator:checked:pressed { image: url(:/res/icons/switch-on-128-g.png); }",
        "QCheckBox::indicator:unchecked:pressed { image: url(:/res/icons/switch-off-128-r.png); }",
        "QCheckBox::indicator:checked:disabled { image: url(:/res/icons/switch-on-128-disabled.png); }",
        "QCheckBox::indicator:unchecked:disabled { image: url(:/res/icons/switch-off-128-disabled.png); }",
        "QGroupBox::indicator { width: 16px; height: 16px; }",
        "QGroupBox::indicator:checked { image: url(:/res/icons/switch-on-128-g.png); }",
        "QGroupBox::indicator:unchecked { image: url(:/res/icons/switch-off-128-r.png); }",
        "QDockWidget { color: white; }",
        "QDockWidget::title { border: 1px rgb(100,20,20); text-align: left; background: "
        "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop: 0 rgb(0,0,0), stop: 0.6 rgb(190,50,50), "
        "stop: 1 rgb(220,120,50) ); padding-left: 2px; }",
    };
    EXPECT_EQ(BaseStyleSheet().split('\n', Qt::SkipEmptyParts), expected);
}

TEST(StartupConstants, StyleSheetPicturesAreCompiledIn)
{
    // Has to come before any picture is loaded, since paths starting with a colon are looked up in
    // the registered resources.
    RegisterResourceBundles();
    RegisterResourceBundles();  // a second call does no harm

    // Captures the path between the parentheses, from its leading colon on.
    const QRegularExpression url("url\\((:[^)]+)\\)");
    int pictures = 0;
    auto it = url.globalMatch(BaseStyleSheet());
    while (it.hasNext()) {
        const QString path = it.next().captured(1);
        const QImage img(path);
        EXPECT_FALSE(img.isNull()) << path.toStdString();
        EXPECT_TRUE(img.hasAlphaChannel()) << path.toStdString();
        ++pictures;
    }
    // Eight check box rules (checked and unchecked, each plain, hover, pressed and disabled) and
    // two group box rules. The count also catches a pattern that matches nothing, which would let
    // the loop pass without a check.
    EXPECT_EQ(pictures, 10);

    // A check box styled with it shows a green switch when on and a red one
    // when off.
    QCheckBox box("Enable");
    box.setStyleSheet(BaseStyleSheet());
    // The size hint is taken after the style sheet is set, so that the indicator size and minimum
    // height of the rules count in it. The box is never shown; grab() paints it all the same.
    box.resize(box.sizeHint());
    box.setChecked(true);
    const ColourCount on = CountColours(box.grab().toImage());
    box.setChecked(false);
    const ColourCount off = CountColours(box.grab().toImage());
    EXPECT_GT(on.green, 10);
    EXPECT_EQ(on.red, 0);
    EXPECT_GT(off.red, 10);
    EXPECT_EQ(off.green, 0);
}

TEST(StartupConstants, CutModeNamesByType)
{
    // Types outside 0 to 5 give an empty name, on both sides of the range.
    const struct {
        int type;
        const char* name;
    } cases[] = {{-1, ""}, {0, "Cut"},   {1, "Scan"}, {2, "Offset"}, {3, "Scan+Cut"},
                 {4, "Image"}, {5, "Tool"}, {6, ""},     {1000, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CutModeName(c.type), QString(c.name)) << c.type;
    // Six named types and an empty entry at index 0. A type is therefore not an index into this
    // list: type 0 is Cut, while entry 0 is empty.
    EXPECT_EQ(CutModeNames().size(), 7u);
    EXPECT_TRUE(CutModeNames()[0].isEmpty());
}

TEST(StartupConstants, DashPatterns)
{
    // Qt reads these as alternating dash and gap lengths in units of the pen width, so the number
    // of entries must be even. The alternate patterns repeat after twice the length: 3+1 is 4
    // against 3+1+1+1+1+1, which is 8. The selection patterns are the tool patterns times 2.5.
    EXPECT_EQ(ContrastDash(), (QVector<qreal>{20, 20}));
    EXPECT_EQ(ToolDash(), (QVector<qreal>{3, 1}));
    EXPECT_EQ(ToolDashAlternate(), (QVector<qreal>{3, 1, 1, 1, 1, 1}));
    EXPECT_EQ(SelectionDash(), (QVector<qreal>{7.5, 2.5}));
    EXPECT_EQ(SelectionDashAlternate(), (QVector<qreal>{7.5, 2.5, 2.5, 2.5, 2.5, 2.5}));
}

TEST(StartupConstants, KeysAndTexts)
{
    const struct {
        QString value;
        const char* expected;
    } cases[] = {
        {DefaultProfileKey(), "**default**"},
        {DefaultProfileName(), "Default"},
        {DefaultProfileIcon(), "profile_logo"},
        {ShowAtStartKey(), "**ShowAtStart**"},
        {KeySequenceEditRecordingStyle(),
         "QLineEdit { background: #c0ffc0; outline, border-color: #404040; border-width: 2px; "
         "padding: 1px; }"},
        {KeySequenceEditStyle(),
         "QLineEdit { outline, border-color: #404040; border-width: 2px; padding: 1px; }"},
        {TemplateLetters(), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {TemplateOpeningCharacters(),
         "([\\abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {TemplateNameCharacters(), "_abcdefghijklmnopqrstuvwxyz"},
    };
    // Whole strings are compared, so the order of the letters in the character sets is pinned as
    // well. The opening characters are a round bracket, a square bracket and one backslash,
    // followed by the template letters.
    for (const auto& c : cases)
        EXPECT_EQ(c.value, QString(c.expected));
    EXPECT_EQ(BundleManifestKeys(), (QStringList{"action", "name", "filename", "source", "group",
                                                 "icon", "link-name", "link-filename"}));
    EXPECT_EQ(BundleManifestSizeKeys(), QStringList{"size"});
    EXPECT_EQ(Pi(), M_PI);
    EXPECT_EQ(ProductInfo::Name(), "Kestrelux");
    // The patch number must have exactly two digits and nothing may follow: 1.7.03 fits, 1.7.3 and
    // 1.7.03-RC do not.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d\\d$").match(ProductInfo::Version()).hasMatch())
        << ProductInfo::Version().toStdString();
}

TEST(StartupConstants, ReleaseChannelsTable)
{
    const QMap<QString, int> expected{{"Dev", 0},  {"Nightly", 1}, {"Alpha", 2},
                                      {"Beta", 3}, {"RC", 4},      {"Release", 5}};
    EXPECT_EQ(ReleaseChannels(), expected);
    // QMap sorts by key, so the keys come in alphabetical order, not in order of maturity: Alpha
    // is first here although its number is 2. Code that needs the order of the channels must go by
    // the values.
    EXPECT_EQ(ReleaseChannels().keys(),
              (QStringList{"Alpha", "Beta", "Dev", "Nightly", "RC", "Release"}));
}

TEST(StartupConstants, MaterialTestTables)
{
    using P = MaterialTestParam;
    // Row 0 is a default entry in both tables, and in the second one row 5 is too, so the two
    // tables keep the same six rows. Labels are empty at start-up.
    const MaterialTestParamTable first{{
        P{},
        P{QString(), 1, 100, 10, 1, 10, 100, 3, false},
        P{QString(), 0.0001f, 1, 0.001f, 4, 0.001f, 0.01f, 1, true},
        P{QString(), 1, 100, 1, 0, 1, 10, 5, false},
        P{QString(), 1, 4000, 5, 1, 10, 100, 2, true},
        P{QString(), 0.05f, 1000, 5, 2, 50, 400, 4, true},
    }};
    const MaterialTestParamTable second{{
        P{},
        P{QString(), 1, 100, 10, 1, 10, 100, 3, false},
        P{QString(), 0.01f, 2, 0.01f, 3, 0.05f, 0.15f, 1, true},
        P{QString(), 1, 100, 1, 0, 1, 10, 5, false},
        P{QString(), 0.1f, 250, 5, 1, 1, 20, 2, true},
        P{},
    }};
    // The flag picks the table: true gives the first, false the second.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(MaterialTestParams(true)[i] == first[i]) << "first table, row " << i;
        EXPECT_TRUE(MaterialTestParams(false)[i] == second[i]) << "second table, row " << i;
    }

    // Each caller fills its own labels; the start-up values stay as they were.
    MaterialTestParamTable mine = MaterialTestParams(true);
    mine[1].label = "Power";
    EXPECT_TRUE(MaterialTestParams(true)[1].label.isEmpty());
}

TEST(AppVersion, ParsesVersionTexts)
{
    // A text without a channel, or with an unknown one such as Gamma, counts as channel 5
    // (Release), and the number after an unknown channel is dropped. The version may stand inside
    // other text, any character may separate its numbers (1x7x03), and the separator before the
    // build is optional (Nightly12). Without a match all numbers are 0 and the channel is still 5.
    const struct {
        const char* text;
        int major, minor, patch, channel;
        double build;
    } cases[] = {
        {"1.7.03", 1, 7, 3, 5, 0},
        {"2.0.01-Beta-3", 2, 0, 1, 3, 3},
        {"2.0.01-RC", 2, 0, 1, 4, 0},
        {"2.0.01Beta3", 0, 0, 0, 5, 0},  // no word boundary before the channel: no match
        {"3.1.00 Nightly 12", 3, 1, 0, 5, 0},  // blanks are not separators of the channel
        {"3.1.00-Nightly12", 3, 1, 0, 1, 12},
        {"1x7x03", 1, 7, 3, 5, 0},
        {"Kestrelux 1.2.10-Dev-7 (linux)", 1, 2, 10, 0, 7},
        {"1.2.3-Gamma-4", 1, 2, 3, 5, 0},
        {"no version here", 0, 0, 0, 5, 0},
        {"1.2", 0, 0, 0, 5, 0},
        {"", 0, 0, 0, 5, 0},
    };
    for (const auto& c : cases) {
        const AppVersion v(c.text);
        // The text is kept as given, even when nothing in it parses.
        EXPECT_EQ(v.text, QString(c.text));
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.channel, c.channel) << c.text;
        EXPECT_EQ(v.build, c.build) << c.text;
    }
    // The program's own version carries no channel suffix, so it must parse as a release with
    // build 0.
    const AppVersion own(ProductInfo::Version());
    EXPECT_EQ(own.channel, 5);
    EXPECT_EQ(own.build, 0);
}

TEST(AppVersion, Ordering)
{
    // The numbers decide first, then the channel, then the build, all compared as numbers: minor 7
    // is below 10 and Beta-3 below Beta-10, where a text compare would say the opposite. The
    // channel outranks the build, so Dev-100 (channel 0) is older than Nightly-1 (channel 1). A
    // plain 2.0.01 has channel 5 and is newer than its betas.
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"2.0.01-Beta-3", "2.0.01"},
        {"2.0.01-Beta-9", "2.0.01-RC"},
        {"2.0.01-Beta-3", "2.0.01-Beta-10"},
        {"1.9.99", "2.0.00"},
        {"1.7.03", "1.10.0"},
        {"2.0.01-Dev-100", "2.0.01-Nightly-1"},
    };
    for (const auto& c : cases) {
        const AppVersion a(c.older), b(c.newer);
        EXPECT_TRUE(a < b) << c.older << " < " << c.newer;
        EXPECT_TRUE(b > a) << c.newer << " > " << c.older;
        EXPECT_FALSE(b < a) << c.newer << " < " << c.older;
        EXPECT_FALSE(a == b);
    }
    // Patch texts 03 and 3 both parse to 3. Equality goes by the numbers and not by the kept text,
    // and must agree with the ordering: neither is older or newer.
    EXPECT_TRUE(AppVersion("1.7.03") == AppVersion("1.7.3"));
    EXPECT_FALSE(AppVersion("1.7.03") < AppVersion("1.7.3"));
    EXPECT_FALSE(AppVersion("1.7.03") > AppVersion("1.7.3"));
}
