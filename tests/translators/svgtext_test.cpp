#include <gtest/gtest.h>

#include <QFontInfo>
#include <cmath>

#include "document/textshape.h"
#include "text/kxfontmetricsf.h"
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

// The advance of a run as SVG lays it out, in user units.
float Advance(const TextShape& t, const QString& run)
{
    KXFont f = t.font;
    f.SetPixelSize(100);
    return KXFontMetricsF(f).GetAdvance(run) * t.height / 100.0f;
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
        // Units become CSS px, which are user units: 12 pt is 16 px.
        {"points", R"~(<text font-size="12pt">H</text>)~", 16, 0, 0, 2, false, nullptr},
        {"millimetres", R"~(<text font-size="2.54mm">H</text>)~", 9.6f, 0, 0, 2, false, nullptr},
        {"pixels", R"~(<text font-size="12px">H</text>)~", 12, 0, 0, 2, false, nullptr},
        {"no size: CSS medium", R"~(<text>H</text>)~", 16, 0, 0, 2, false, nullptr},
        {"em of the parent", R"~(<g font-size="20"><text font-size="1.5em">H</text></g>)~", 30, 0, 0, 2, false,
         nullptr},
        {"percent of the parent", R"~(<g style="font-size:20px"><text font-size="50%">H</text></g>)~", 10, 0, 0, 2,
         false, nullptr},
        {"inherited", R"~(<g font-size="7"><text>H</text></g>)~", 7, 0, 0, 2, false, nullptr},
        // Letter spacing in the text's font units: 100 to the height.
        {"spacing", R"~(<text font-size="10" style="letter-spacing:1">H</text>)~", 10, 10, 0, 2, false, nullptr},
        {"spacing px", R"~(<text font-size="10" style="letter-spacing:1px">H</text>)~", 10, 10, 0, 2, false,
         nullptr},
        {"spacing attribute", R"~(<text font-size="10" letter-spacing="0.2em">H</text>)~", 10, 20, 0, 2, false,
         nullptr},
        // The anchor places the run by its advance; the shape starts at its
        // pen (see AnchorsPlaceRunsByTheirAdvance).
        {"anchor", R"~(<text text-anchor="middle" font-size="10">H</text>)~", 10, 0, 0, 2, false, nullptr},
        {"central", R"~(<text dominant-baseline="central" font-size="10">H</text>)~", 10, 0, 0, 1, false, nullptr},
        {"hanging wins", R"~(<text dominant-baseline="central" alignment-baseline="hanging" font-size="10">H</text>)~",
         10, 0, 0, 0, false, nullptr},
        {"weight 700", R"~(<text font-weight="700" font-size="10">H</text>)~", 10, 0, 0, 2, true, nullptr},
        {"weight 400", R"~(<text font-weight="400" font-size="10">H</text>)~", 10, 0, 0, 2, false, nullptr},
        {"weight bold", R"~(<text font-weight="bold" font-size="10">H</text>)~", 10, 0, 0, 2, true, nullptr},
        {"family list", R"~(<text font-family="Arial, sans-serif" font-size="10">H</text>)~", 10, 0, 0, 2, false,
         "Liberation Sans"},
        {"quoted family", R"~(<text font-family="'DejaVu Sans Mono'" font-size="10">H</text>)~", 10, 0, 0, 2, false,
         "DejaVu Sans Mono"},
        {"font shorthand", R"~(<text style="font: bold 12px 'DejaVu Sans Mono'">H</text>)~", 12, 0, 0, 2, true,
         "DejaVu Sans Mono"},
        {"shorthand with line height", R"~(<text style="font:normal normal 600 9px/1.2 &quot;DejaVu Sans&quot;, sans-serif">H</text>)~",
         9, 0, 0, 2, true, "DejaVu Sans"},
        {"longhand after the shorthand", R"~(<text style="font: 12px Arial; font-size: 8px">H</text>)~", 8, 0, 0, 2,
         false, "Liberation Sans"},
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
        EXPECT_FALSE(t.italic);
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
    // NaN written as a size does not parse: the size stays CSS's medium.
    auto nan = ImportSvgText(Page(R"~(<text font-size="NaN">n</text>)~"));
    ASSERT_EQ(SvgTexts(nan.get()).size(), 1);
    EXPECT_FLOAT_EQ(SvgTexts(nan.get())[0]->height, 16.0f);
}

TEST(SvgText, ItalicDxDyAndAnchorsPlaceRunsByTheirAdvance)
{
    ImportState app;
    auto italic = ImportSvgText(Page(R"~(<text style="font: italic 10px 'DejaVu Sans'">H</text>)~"));
    ASSERT_EQ(SvgTexts(italic.get()).size(), 1);
    EXPECT_TRUE(SvgTexts(italic.get())[0]->italic);
    auto oblique = ImportSvgText(Page(R"~(<text font-style="oblique">H</text>)~"));
    ASSERT_EQ(SvgTexts(oblique.get()).size(), 1);
    EXPECT_TRUE(SvgTexts(oblique.get())[0]->italic);

    // dx and dy move the pen from where it stands; only the first of a list
    // moves a whole run.
    auto moved = ImportSvgText(Page(R"~(<text x="10" y="20" font-size="10">ab<tspan dx="5 7" dy="-3">cd</tspan></text>)~"));
    QVector<TextShape*> texts = SvgTexts(moved.get());
    ASSERT_EQ(texts.size(), 2);
    EXPECT_NEAR(texts[1]->transform.dx, 10.0f + Advance(*texts[0], "ab") + 5.0f, 1e-3);
    EXPECT_NEAR(texts[1]->transform.dy, -17.0f, 1e-4);

    // An anchor places its chunk (the runs up to the next x) by the
    // advance, not by the ink: "end" puts the advance's end on x.
    auto end = ImportSvgText(Page(R"~(<text x="80" y="20" font-size="10" text-anchor="end">W <tspan>AV</tspan></text>)~"));
    texts = SvgTexts(end.get());
    ASSERT_EQ(texts.size(), 2);
    const float wav = Advance(*texts[0], "W ") + Advance(*texts[1], "AV");
    EXPECT_NEAR(texts[0]->transform.dx, 80.0f - wav, 1e-3);
    EXPECT_NEAR(texts[1]->transform.dx, 80.0f - Advance(*texts[1], "AV"), 1e-3);
    EXPECT_EQ(texts[0]->alignH, 0);
    auto middle = ImportSvgText(Page(R"~(<text x="50" y="20" font-size="10" style="text-anchor: middle">Tomato</text>)~"));
    texts = SvgTexts(middle.get());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_NEAR(texts[0]->transform.dx, 50.0f - Advance(*texts[0], "Tomato") / 2, 1e-3);
}
