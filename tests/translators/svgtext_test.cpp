#include <gtest/gtest.h>

#include <QFontInfo>
#include <cmath>

#include "document/textshape.h"
#include "text/kxfontmetrics.h"
#include "translatortestsupport.h"

namespace {

// One user unit is one millimetre; y runs down the page, so the document's
// y of a pen at y is -y.
QByteArray Page(const QByteArray& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"100mm\" viewBox=\"0 0 100 100\">" + body
        + "</svg>";
}

QVector<TextShape*> SvgTexts(Shape* result)
{
    QVector<TextShape*> out;
    for (Shape* s : Leaves(result)) {
        if (s->GetType() == ShapeType::Text)
            out.append(static_cast<TextShape*>(s));
    }
    return out;
}

// The advance of a run as the reader measures it, in user units.
float Advance(const TextShape& t, const QString& run)
{
    KXFont f = t.font;
    f.SetPixelSize(100);
    return float(KXFontMetrics(f).GetTightWidth(run)) * t.height / 100.0f;
}

} // namespace

TEST(SvgText, AttributesAndStylesBecomeTextFields)
{
    ImportState app;
    app.prefs().Svg96dpi = true;
    struct Case {
        const char* what;
        QByteArray body;
        float height, letterSpacing;
        int alignH, alignV;
        bool bold;
        const char* family;  // the font's family; null: not checked
    };
    const Case cases[] = {
        {"plain", R"~(<text x="10" y="20" font-size="12">Hello</text>)~", 12, 0, 0, 2, false, nullptr},
        {"points", R"~(<text font-size="12pt">H</text>)~", 4.2333336f, 0, 0, 2, false, nullptr},
        {"pixels", R"~(<text font-size="12px">H</text>)~", 12, 0, 0, 2, false, nullptr},
        {"no size", R"~(<text>H</text>)~", 10, 0, 0, 2, false, nullptr},
        {"spacing", R"~(<text font-size="10" style="letter-spacing:1">H</text>)~", 10, 40, 0, 2, false, nullptr},
        {"spacing px", R"~(<text font-size="10" style="letter-spacing:1px">H</text>)~", 10, 10.583333f, 0, 2, false,
         nullptr},
        {"anchor", R"~(<text text-anchor="middle">H</text>)~", 10, 0, 1, 2, false, nullptr},
        {"anchor end by style", R"~(<text style="text-anchor:end">H</text>)~", 10, 0, 2, 2, false, nullptr},
        {"central", R"~(<text dominant-baseline="central">H</text>)~", 10, 0, 0, 1, false, nullptr},
        {"hanging wins", R"~(<text dominant-baseline="central" alignment-baseline="hanging">H</text>)~", 10, 0, 0, 0,
         false, nullptr},
        {"weight 700", R"~(<text font-weight="700">H</text>)~", 10, 0, 0, 2, false, nullptr},
        {"weight bold", R"~(<text font-weight="bold">H</text>)~", 10, 0, 0, 2, true, nullptr},
        {"family list", R"~(<text font-family="Arial, sans-serif">H</text>)~", 10, 0, 0, 2, false,
         "Liberation Sans"},
        {"quoted family", R"~(<text font-family="'DejaVu Sans Mono'">H</text>)~", 10, 0, 0, 2, false,
         "DejaVu Sans Mono"},
        {"class rules", R"~(<style>.t{font-size:7px;font-weight:bold}</style><text class="t">H</text>)~", 7, 0, 0, 2,
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = ImportSvgText(Page(c.body));
        const QVector<TextShape*> texts = SvgTexts(result.get());
        ASSERT_EQ(texts.size(), 1);
        const TextShape& t = *texts[0];
        EXPECT_FLOAT_EQ(t.height, c.height);
        EXPECT_NEAR(t.letterSpacing, c.letterSpacing, 1e-4);
        EXPECT_EQ(t.alignH, c.alignH);
        EXPECT_EQ(t.alignV, c.alignV);
        EXPECT_EQ(t.bold, c.bold);
        EXPECT_FALSE(t.weld) << "imported text is not welded";
        if (c.family) {
            EXPECT_EQ(QFontInfo(t.font.Font).family(), QString::fromLatin1(c.family));
        }
    }
}

TEST(SvgText, RunsFollowEachOtherAlongTheBaseline)
{
    ImportState app;
    // One run: placed at the pen, y up in the document.
    auto one = ImportSvgText(Page(R"~(<text x="10" y="20" font-size="12">Hello</text>)~"));
    QVector<TextShape*> texts = SvgTexts(one.get());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text, QStringLiteral("Hello"));
    EXPECT_NEAR(texts[0]->transform.dx, 10.0f, 1e-4);
    EXPECT_NEAR(texts[0]->transform.dy, -20.0f, 1e-4);
    EXPECT_GT(texts[0]->transform.m22, 0.0f) << "upright glyphs";

    // Two tspans in a row: the first word's advance has no blank after it,
    // the pen carries over into the second; a tspan with its own x restarts
    // there.
    auto two = ImportSvgText(Page(R"~(<text x="10" y="20" font-size="12"><tspan>ab</tspan><tspan>cd</tspan>)~"
                                  R"~(<tspan x="50">ef</tspan><tspan>gh</tspan></text>)~"));
    texts = SvgTexts(two.get());
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[1]->text, QStringLiteral("cd"));
    EXPECT_NEAR(texts[1]->transform.dx, 10.0f + Advance(*texts[0], "ab"), 1e-3);
    EXPECT_NEAR(texts[2]->transform.dx, 50.0f, 1e-4);
    EXPECT_NEAR(texts[3]->transform.dx, 50.0f + Advance(*texts[2], "ef"), 1e-3);
    EXPECT_NEAR(texts[3]->transform.dy, -20.0f, 1e-4);

    // A run holding a line feed is trimmed and keeps its lines in one shape.
    auto lines = ImportSvgText(Page("<text>\n  first\nsecond  \n</text>"));
    texts = SvgTexts(lines.get());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0]->text, QStringLiteral("first\nsecond"));
    EXPECT_EQ(texts[0]->lineCount, 2);
}

TEST(SvgText, MirroredDevicesKeepGlyphsUpright)
{
    ImportState app;
    app.prefs().MirrorY = true;
    auto result = ImportSvgText(Page(R"~(<text x="10" y="20">H</text>)~"));
    const QVector<TextShape*> texts = SvgTexts(result.get());
    ASSERT_EQ(texts.size(), 1);
    // The viewport's flip and the device's cancel: the text keeps m22 1.
    EXPECT_GT(texts[0]->transform.m22, 0.0f);
}

TEST(SvgText, BrokenTextMakesNoShapeAndLosesNothingElse)
{
    ImportState app;
    const char* const bodies[] = {
        R"~(<text font-size="0">zero</text>)~",
        R"~(<text font-size="-3">negative</text>)~",
        R"~(<text font-size="1e30">huge</text>)~",
        R"~(<text style="font-size:1e30">huge by style</text>)~",
        R"~(<text x="1e30">far</text>)~",
        R"~(<text><tspan y="-1e30">far up</tspan></text>)~",
        R"~(<text font-size="10" style="letter-spacing:1e30">spread</text>)~",
        R"~(<text font-size="1e-30" style="letter-spacing:1">spread by a tiny size</text>)~",
        R"~(<text transform="scale(1e30) scale(1e30)">overflow</text>)~",
        // A text in the definitions has no group to go to.
        R"~(<defs><text id="d">defined</text></defs>)~",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        SVGTranslator t;
        t.quiet = true;
        auto result = ImportSvgText(Page(QByteArray(body) + R"~(<rect width="5" height="5" stroke="red"/>)~"), &t);
        ASSERT_NE(result, nullptr) << "the rest of the file imports";
        EXPECT_TRUE(SvgTexts(result.get()).isEmpty());
        EXPECT_EQ(Leaves(result.get()).size(), 1);
    }
    // NaN written as a size does not parse: the size stays 10.
    auto nan = ImportSvgText(Page(R"~(<text font-size="NaN">n</text>)~"));
    ASSERT_EQ(SvgTexts(nan.get()).size(), 1);
    EXPECT_FLOAT_EQ(SvgTexts(nan.get())[0]->height, 10.0f);
}
