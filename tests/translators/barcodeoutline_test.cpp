/*
 * Checks the outline a barcode shape generates from its symbology, data and options: its fit to
 * the box, the cross drawn when there is no symbol, the handling of warnings and long content,
 * cloning, and the readable text. Each test first sets up a `BarcodeState`, then fills in a
 * shape's fields and calls `GetPath`. That call also updates `halfHeight` and `lastError`, so both
 * are read only after it, sometimes by way of `OwnBounds`.
 */
#include <gtest/gtest.h>

#include "document/barcodeshape.h"
#include "document/pathshape.h"
#include "translators/translatortestsupport.h"

namespace {

// The outline's extent in the barcode's own coordinates.
Rect2 OwnBounds(BarCodeShape& b)
{
    // Measures a copy, so the shape's own path is left as it was. `GetPath` runs here, so callers
    // may read `halfHeight` and `lastError` afterwards.
    PathShape* path = b.GetPath();
    PathShape copy;
    copy.AppendPath(*path);
    copy.SetCacheBits(Shape::GeometryChangeBits);
    return copy.GetBounds();
}

} // namespace

TEST(BarcodeOutline, SymbolFillsTheBoxWidthAndKeepsItsAspect)
{
    BarcodeState s;
    // Empty content is one blank, which a QR code encodes.
    BarCodeShape qr(20.0f, 5.0f);
    // The box starts at half extents 20 x 5; the width is kept and the height follows the symbol,
    // so a square code ends at 20 x 20.
    PathShape* path = qr.GetPath();
    ASSERT_NE(path, nullptr);
    EXPECT_GT(path->prims.Size(), 20);
    EXPECT_TRUE(qr.lastError.isEmpty()) << qr.lastError.toStdString();
    EXPECT_FLOAT_EQ(qr.halfWidth, 20.0f);
    EXPECT_NEAR(qr.halfHeight, 20.0f, 1e-3) << "a square symbol";
    Rect2 r = OwnBounds(qr);
    EXPECT_NEAR(r.x, -20.0f, 1e-3);
    EXPECT_NEAR(r.y, -20.0f, 1e-3);
    EXPECT_NEAR(r.w, 40.0f, 1e-3);
    EXPECT_NEAR(r.h, 40.0f, 1e-3);

    BarCodeShape code128(30.0f, 30.0f);
    code128.barcodeType = 20;
    code128.showText = false;
    code128.data = "KX-2024";
    // Must come before `halfHeight` is read, which is still the 30 given to the constructor until
    // the outline is made.
    r = OwnBounds(code128);
    EXPECT_LT(code128.halfHeight, 30.0f) << "a linear symbol is wider than high";
    EXPECT_NEAR(r.x, -30.0f, 1e-3);
    EXPECT_NEAR(r.w, 60.0f, 1e-3);
    EXPECT_NEAR(r.h, 2.0f * code128.halfHeight, 1e-3);
    for (const PathPrim& p : code128.GetPath()->prims)
        EXPECT_FALSE(p.IsBezier()) << "flattened";
}

TEST(BarcodeOutline, NoSymbolGivesTheCross)
{
    struct Case {
        int symbology;
        const char* data;
        bool reader;
    };
    // Letters in a digits-only code; and a program without the reader.
    for (const Case& c : {Case{13, "abc", true}, Case{58, "KX", false}}) {
        BarcodeState s;
        // The state is made anew for each case, so the missing reader does not carry over to
        // another one.
        if (!c.reader)
            s.state.barcodeSvgReader.reset();
        BarCodeShape b(10.0f, 4.0f);
        b.barcodeType = c.symbology;
        b.data = c.data;
        PathShape* path = b.GetPath();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->verts.Size(), 4) << c.data;
        ASSERT_EQ(path->prims.Size(), 2);
        // Two diagonals of the squared box: vertices 0 and 1 are opposite corners, as are 2 and 3.
        // The half height of 4 has become 10, hence the corners at y = -10 and 10.
        EXPECT_EQ(path->verts[0].Pos(), Point2(-10.0f, -10.0f));
        EXPECT_EQ(path->verts[1].Pos(), Point2(10.0f, 10.0f));
        EXPECT_EQ(path->verts[2].Pos(), Point2(10.0f, -10.0f));
        EXPECT_EQ(path->verts[3].Pos(), Point2(-10.0f, 10.0f));
        EXPECT_FLOAT_EQ(b.halfHeight, 10.0f) << "the square box";
        if (c.reader) {
            EXPECT_FALSE(b.lastError.isEmpty());
            // The encoder's message is kept without its "Error" prefix.
            EXPECT_FALSE(b.lastError.startsWith("Error")) << b.lastError.toStdString();
        }
    }
}

TEST(BarcodeOutline, WarningsKeepTheSymbolAndLongContentIsCut)
{
    BarcodeState s;
    BarCodeShape warned(10.0f, 10.0f);
    warned.barcodeType = 92;
    warned.option1 = 7;  // no such Aztec level: the encoder warns and uses its default
    warned.data = "KX";
    EXPECT_GT(warned.GetPath()->prims.Size(), 20);
    EXPECT_FALSE(warned.lastError.isEmpty());
    EXPECT_FALSE(warned.lastError.startsWith("Warning")) << warned.lastError.toStdString();

    // 40 digits in a Micro QR code, whose limit is 17: the first 17 encode.
    BarCodeShape micro(10.0f, 10.0f);
    micro.barcodeType = 97;
    micro.data = QByteArray(40, '7');
    // The cut is silent: a symbol comes out and `lastError` stays empty.
    EXPECT_GT(micro.GetPath()->prims.Size(), 20);
    EXPECT_TRUE(micro.lastError.isEmpty()) << micro.lastError.toStdString();
}

TEST(BarcodeOutline, CloneRegeneratesItsOwnOutlineWithoutLogo)
{
    BarcodeState s;
    BarCodeShape b(5.0f, 5.0f);
    b.data = "clone me";
    b.option1 = 3;
    b.logo = std::make_unique<PathShape>();
    // The original has its outline before it is cloned, so the stale bit found on the copy is the
    // copy's own.
    b.GetPath();
    std::unique_ptr<Shape> copy = b.Clone();
    auto& c = static_cast<BarCodeShape&>(*copy);
    EXPECT_EQ(c.data, b.data);
    EXPECT_EQ(c.option1, 3);
    EXPECT_EQ(c.logo, nullptr);
    // Has to be checked before the `GetPath` below, which makes the copy's outline.
    EXPECT_TRUE(c.HasCacheBits(Shape::OutlineStale));
    EXPECT_EQ(c.GetPath()->prims.Size(), b.GetPath()->prims.Size());
}

TEST(BarcodeOutline, HumanReadableDigitsAreGlyphOutlinesInsideTheBox)
{
    BarcodeState s;
    struct Case {
        int symbology;
        const char* data;
    };
    // The two shapes differ only in `showText`, so the extra lines in `digits` come from the text.
    for (const Case& c : {Case{13, "501234567890"}, Case{34, "01234567890"}, Case{20, "KX-2024"}}) {
        SCOPED_TRACE(c.symbology);
        BarCodeShape bars(30.0f, 30.0f);
        bars.barcodeType = c.symbology;
        bars.data = c.data;
        bars.showText = false;
        BarCodeShape digits(30.0f, 30.0f);
        digits.barcodeType = c.symbology;
        digits.data = c.data;
        const int barPrims = bars.GetPath()->prims.Size();
        const Rect2 box = OwnBounds(digits);
        ASSERT_TRUE(digits.lastError.isEmpty()) << digits.lastError.toStdString();
        // Glyphs are curves flattened into many short lines.
        EXPECT_GT(digits.GetPath()->prims.Size(), barPrims + 40);
        // Code 128's line stands centred below the bars; EAN and UPC put a
        // digit beside the bars too, which widens the symbol as well.
        if (c.symbology == 20) {
            // Both symbols are scaled to the same width, so the line of text can only show as
            // added height.
            EXPECT_GT(digits.halfHeight, bars.halfHeight * 1.05f) << "the digits stand below the bars";
        }
        EXPECT_NEAR(box.w, 60.0f, 1e-3);
        EXPECT_NEAR(box.h, 2.0f * digits.halfHeight, 1e-3);
    }
}
