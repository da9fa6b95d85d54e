/*
 * Checks text and barcode shapes without a window: most cases build a shape on the stack, set its
 * fields, ask for its outline or encoded data, and compare the result with Qt's own glyph metrics,
 * a second shape or fixed values. Layout is lazy, so several cases watch the stale bit that
 * SetText raises and GetPath clears. Tests that lay out a shape or read the serial number declare
 * an AppState ahead of it, so the state outlives the shape. The barcode cases set that state's
 * sequence and never hand it to the shape.
 */
#include <QFontMetricsF>
#include <QPainterPath>
#include <gtest/gtest.h>

#include "document/appendpainterpath.h"
#include "document/barcodeshape.h"
#include "document/cutsetting.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/fontregistry.h"
#include "text/variabletextsettings.h"

namespace {

// Returns the address of the caller's own object, so nothing is allocated or handed over. Font and
// height are plain member writes; SetText comes last and is the call that marks the outline stale.
TextShape* MakeText(TextShape& t, const QString& s, float height = 10.0f)
{
    t.font = FontRegistry::GetTTFFont("DejaVu Sans");
    t.height = height;
    t.SetText(s);
    return &t;
}

} // namespace

TEST(TextShape, SetTextStoresTabsAsSpacesAndCountsLines)
{
    TextShape t;
    EXPECT_EQ(t.lineCount, 1);
    // Both marks are cleared first, so what the checks below find was left by SetText and not by
    // construction.
    t.ClearCacheBits(Shape::OutlineStale);
    t.changed = 0;
    t.SetText(QStringLiteral("a\tb\nc"));
    EXPECT_EQ(t.text, QStringLiteral("a b\nc"));
    EXPECT_EQ(t.lineCount, 2);
    EXPECT_TRUE(t.HasCacheBits(Shape::OutlineStale));
    EXPECT_FALSE(t.changed) << "callers that record an edit mark the change";
    EXPECT_TRUE(t.positionStale);
}

TEST(TextShape, SingleLineFontsAreNotFillable)
{
    TextShape t;
    t.font = FontRegistry::GetTTFFont("DejaVu Sans");
    EXPECT_TRUE(t.IsFillable());
    // No call separates the flag from the next check, so IsFillable has to read the font's flags
    // each time it is asked.
    t.font.Flags |= KXFont::FlagSHX;
    EXPECT_FALSE(t.IsFillable());
    EXPECT_TRUE(t.SupportsTabs());
}

TEST(TextShape, OutlineMatchesQtGlyphsScaledToTheHeight)
{
    AppState state;
    TextShape t;
    MakeText(t, "Hi");
    PathShape* path = t.GetPath();
    ASSERT_NE(path, nullptr);
    // The H of a sans face has twelve straight edges by itself, so a count above 8 shows that real
    // glyph outlines arrived.
    EXPECT_GT(path->prims.Size(), 8);
    EXPECT_FALSE(t.HasCacheBits(Shape::OutlineStale));

    // Oracle: the same glyphs from Qt, scaled by height / 100 with y up,
    // the first baseline one line pitch below the origin (top alignment).
    QFont f("DejaVu Sans");
    f.setPixelSize(100);
    QPainterPath glyphs;
    glyphs.addText(0, 0, f, "Hi");
    const double c = 0.1;
    const double pitch = QFontMetricsF(f).lineSpacing();
    const QRectF q = glyphs.boundingRect();
    // Qt's y grows downwards, so q.bottom() is the lowest ink and becomes the lower edge b.y once
    // negated. With a pitch of 116 and a bottom of 0, for example, the edge lies at -(116 + 0) *
    // 0.1 = -11.6.
    const Rect2 b = t.GetBounds();
    EXPECT_NEAR(b.x, q.left() * c, 1e-3);
    EXPECT_NEAR(b.w, q.width() * c, 1e-3);
    EXPECT_NEAR(b.h, q.height() * c, 1e-3);
    // y up: glyph y is negated, the baseline lies at -pitch.
    EXPECT_NEAR(b.y, -(pitch + q.bottom()) * c, 1e-3);
    EXPECT_EQ(t.glyphRects.size(), 2);
}

TEST(TextShape, AlignmentPlacesLines)
{
    AppState state;
    // The lines are placed by the ink of the run as drawn; a left-aligned
    // line keeps its first glyph's bearing.
    float left[3] = {0, 0, 0};
    // Overwritten on every pass, so the right-aligned width also serves the centred check; this
    // relies on alignment moving the ink without resizing it.
    float width = 0;
    for (int align = 0; align < 3; ++align) {
        TextShape t;
        MakeText(t, "WIDE");
        t.alignH = align;
        t.GetPath();
        left[align] = t.GetBounds().x;
        width = t.GetBounds().w;
    }
    QFont f("DejaVu Sans");
    f.setPixelSize(100);
    const double tight = QFontMetricsF(f).tightBoundingRect("WIDE").width() * 0.1;
    EXPECT_NEAR(tight, width, 0.5);
    // Centred ink is centred on the origin; right-aligned ink ends there.
    EXPECT_NEAR(left[1], -0.5 * width, 1e-3);
    EXPECT_NEAR(left[2], -width, 1e-3);
    TextShape bottom;
    // Neither letter has a descender, so the lower edge of the bounds is the last baseline itself.
    MakeText(bottom, "x\nn");
    bottom.alignV = 2;
    bottom.GetPath();
    EXPECT_NEAR(bottom.GetBounds().y, 0.0, 0.05) << "the last baseline lies on the origin (y up, no descender)";
    EXPECT_EQ(bottom.lineCount, 2);
}

TEST(TextShape, BoundsFollowTheTextWithoutALayoutFirst)
{
    AppState state;
    // Oracle: a second text with the same content, laid out explicitly.
    auto laidOutBounds = [](const QString& s) {
        TextShape ref;
        MakeText(ref, s);
        ref.GetPath();
        return ref.GetBounds();
    };
    const Rect2 one = laidOutBounds("A");
    const Rect2 four = laidOutBounds("AAAA");
    ASSERT_GT(one.w, 1.0f);
    // Keeps the two widths far apart, so bounds left over from "A" cannot pass for those of "AAAA"
    // below.
    ASSERT_GT(four.w, 3.0f * one.w);

    struct Case {
        const char* name;
        bool markGeometry; // the text tool marks the edit; SetText alone must do too
    };
    for (const Case& c : {Case{"SetText alone", false}, Case{"SetText and geometry mark", true}}) {
        TextShape t;
        MakeText(t, "A");
        // A fresh text reports its glyphs' bounds, not a point at the origin.
        const Rect2 fresh = t.GetBounds();
        EXPECT_NEAR(fresh.x, one.x, 1e-4) << c.name;
        EXPECT_NEAR(fresh.w, one.w, 1e-4) << c.name;
        EXPECT_NEAR(fresh.h, one.h, 1e-4) << c.name;

        t.SetText(QStringLiteral("AAAA"));
        if (c.markGeometry)
            t.MarkGeometryDirty();
        const Rect2 changed = t.GetBounds();
        EXPECT_NEAR(changed.w, four.w, 1e-4) << c.name << ": a stale outline gave the old bounds";
    }

    // Job bounds include a text that was never drawn.
    CutSetting layer;
    TextShape fresh;
    MakeText(fresh, "AAAA");
    fresh.layer = &layer;
    Rect2 out;
    // Starts false, so the call itself must both find bounds and report them.
    bool valid = false;
    fresh.AccumulateBounds(Matrix2x3(), out, valid, true, true);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(out.w, four.w, 1e-4);
}

TEST(TextShape, CloneOfANeverLaidOutTextLaysItselfOut)
{
    AppState state;
    TextShape t;
    MakeText(t, "A");
    std::unique_ptr<Shape> copy = t.Clone();
    auto& clone = static_cast<TextShape&>(*copy);
    EXPECT_EQ(clone.text, QStringLiteral("A"));
    // A clone takes over the cache state of its source: stale here, so its first GetPath lays it
    // out; clear further down, where the source already had an outline to copy.
    EXPECT_TRUE(clone.HasCacheBits(Shape::OutlineStale));
    ASSERT_NE(clone.GetPath(), nullptr);
    EXPECT_GT(clone.GetPath()->prims.Size(), 0);

    t.GetPath();
    std::unique_ptr<Shape> laidOut = t.Clone();
    EXPECT_FALSE(laidOut->HasCacheBits(Shape::OutlineStale));
    EXPECT_NE(static_cast<TextShape&>(*laidOut).GetPath(), t.GetPath()) << "the outline is cloned";
}

TEST(TextShape, MissingFontUsesTheBackupOutline)
{
    AppState state;
    TextShape t;
    t.font = KXFont(0, "Font That Is Not Installed");
    t.fontMissing = true;
    t.backupOutline = std::make_unique<PathShape>();
    t.backupOutline->AddVertex(PathVertex::Line(0, 0));
    t.backupOutline->AddVertex(PathVertex::Line(5, 0));
    t.backupOutline->AddPrim(PathPrim::LineType, 0, 1);
    t.SetText("abc");
    PathShape* path = t.GetPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->prims.Size(), 1);
    // The result is a separate object, so the backup stays intact in the text that owns it. Its
    // single line also tells it apart from glyph outlines of "abc".
    EXPECT_NE(path, t.backupOutline.get());
}

TEST(TextShape, GlyphRectIndexIsClamped)
{
    AppState state;
    TextShape t;
    // With no glyphs there is no index to clamp to, and the result is an empty rectangle. With two
    // glyphs, -4 becomes 0 and 9 becomes 1.
    EXPECT_EQ(t.GetGlyphRect(3), Rect2(0, 0, 0, 0));
    MakeText(t, "ab");
    t.GetPath();
    EXPECT_EQ(t.GetGlyphRect(-4), t.glyphRects[0]);
    EXPECT_EQ(t.GetGlyphRect(9), t.glyphRects[1]);
    EXPECT_LT(t.glyphRects[0].x, t.glyphRects[1].x);
}

TEST(AppendPainterPath, ClosesSubpathsOntoTheirFirstVertex)
{
    PathShape out;
    QPainterPath square;
    square.addRect(0, 0, 2, 1);
    QPainterPath circle;
    circle.addEllipse(QPointF(10, 10), 3, 3);
    // The + operator unites the two paths; they lie apart, so both outlines survive whole. The
    // rectangle's third corner (2, 1) times (2, -1) gives the (4, -1) expected below.
    AppendPainterPath(out, square + circle, 2.0f, -1.0f, Matrix2x3());
    // A closed rectangle: 4 vertices, 4 lines; a closed circle: 4 Beziers.
    int lines = 0, curves = 0;
    for (const PathPrim& p : out.prims)
        (p.IsBezier() ? curves : lines)++;
    EXPECT_EQ(lines, 4);
    EXPECT_EQ(curves, 4);
    EXPECT_EQ(out.verts.Size(), 8);
    EXPECT_EQ(out.verts[2].Pos(), Point2(4.0f, -1.0f)) << "scaled by the pair";
    EXPECT_TRUE(out.IsClosed());
}

TEST(BarCodeShape, NewBarcodeDefaultsAndTokens)
{
    BarCodeShape b;
    EXPECT_EQ(b.barcodeType, 58);
    EXPECT_EQ(b.option1, -1);
    EXPECT_TRUE(b.showText);
    EXPECT_FALSE(b.processControlChars);
    EXPECT_EQ(b.controlTokens.size(), 32);
    EXPECT_EQ(b.controlTokens.value("<ESC>"), QChar(27));

    b.data = "A<CR>B";
    EXPECT_EQ(b.GetEncodedData(), QByteArray("A<CR>B"));
    // Switching the flag is enough to change the next result: tokens are replaced while encoding,
    // and the four characters of <CR> become one carriage return.
    b.processControlChars = true;
    EXPECT_EQ(b.GetEncodedData(), QByteArray("A\rB"));
}

TEST(BarCodeShape, SerialNumberUsesTheProgramsSequence)
{
    AppState state;
    state.variableText = MakeOwned<VariableTextSettings>();
    state.variableText->Current = 41;
    BarCodeShape b;
    b.data = "dd";
    b.variableOffset = 2;
    // The pattern "dd" takes the sequence's current number plus this shape's offset: 41 + 2 = 43.
    b.SetVariableTextMode(3);
    EXPECT_EQ(b.variableMode, 3);
    EXPECT_TRUE(b.HasCacheBits(Shape::OutlineStale));
    EXPECT_EQ(b.GetEncodedData(), QByteArray("43"));
}

TEST(BarCodeShape, WithoutTheSvgReaderTheOutlineIsTheCross)
{
    // The symbol is read back by the translators' SVG reader, which the
    // program installs; the document model alone draws the fallback.
    AppState state;
    BarCodeShape ean(10.0f, 4.0f);
    ean.barcodeType = 13;
    ean.data = "abc";
    PathShape* path = ean.GetPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->verts.Size(), 4);
    EXPECT_EQ(path->prims.Size(), 2);
    EXPECT_EQ(path->verts[0].Pos(), Point2(-10.0f, -10.0f));
    // The constructor was given 10 and 4, yet the half height is 10 after GetPath: drawing the
    // cross makes the shape square and changes its own size. The four vertices make two separate
    // lines.
    EXPECT_FLOAT_EQ(ean.halfHeight, 10.0f);
    EXPECT_FALSE(ean.lastError.isEmpty()) << "the encoder's refusal";
}

TEST(BarCodeShape, FormattedSerialData)
{
    AppState state;
    state.variableText = MakeOwned<VariableTextSettings>();
    // All cases share this number, and the first two both encode 41 + 1 = 42, so encoding must not
    // advance it. In "0dddd" the 0 asks for zero filling and is not printed, so four d's give
    // 0042; "0HH" writes 42 in hexadecimal, 2A.
    state.variableText->Current = 41;
    struct Case {
        int mode;
        const char* data;
        const char* encoded;
    };
    // Mode 3 writes the serial number through the data as its pattern; mode
    // 2 is a merge template, which this data is not.
    for (const Case& c : {Case{3, "SN-0dddd", "SN-0042"}, Case{3, "0HH", "2A"}, Case{2, "SN-0dddd", "SN-0dddd"},
                          Case{0, "SN-0dddd", "SN-0dddd"}}) {
        BarCodeShape b;
        b.variableOffset = 1;
        b.data = c.data;
        b.SetVariableTextMode(c.mode);
        EXPECT_EQ(b.GetEncodedData(), QByteArray(c.encoded)) << "mode " << c.mode << " " << c.data;
    }
}

