/*
 * Holds three pixel operations to written-out numbers: a tone table looked up by grey level,
 * sharpening against a blurred copy, and reduction by averaging areas. The helpers build small
 * pictures in memory, so most expected pixels can be worked out by hand. Sharpening takes two
 * calls: the blur is made first, then Sharpen changes the picture in place against it. The tests
 * share no state and can run in any order.
 */
#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

#include "bitmap/areareduction.h"
#include "bitmap/tonetable.h"
#include "bitmap/unsharpmask.h"

namespace {

QImage GreyImage(int w, int h, int value)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(value);
    return image;
}

// A flat field of `base` with one pixel `spot` in the middle.
QImage Spot(int base, int spot)
{
    // At 9 x 9 the spot has four flat pixels on every side, which leaves a radius 3 blur room
    // around it.
    QImage image = GreyImage(9, 9, base);
    image.scanLine(4)[4] = uchar(spot);
    return image;
}

// Vertical stripes repeating every 7 pixels: 3 white, 4 black.
QImage Stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = x % 7 < 3 ? 255 : 0;
    return image;
}

} // namespace

TEST(ToneTable, KnownTables)
{
    struct Case {
        float b, c, g;
        int factor;
        std::vector<std::pair<int, int>> levels;
    };
    // Contrast 0 goes with factor 256 at any of these brightnesses. Contrast -0.7 gives 45 and
    // squeezes the levels 0 to 255 into 36 to 79, while brightness 1 or -1 drives every listed
    // level to one end.
    const Case cases[] = {
        {0.1f, 0.2f, 1.2f, 382, {{64, 81}, {128, 219}, {192, 255}}},
        {0.0f, -0.7f, 1.0f, 45, {{0, 36}, {128, 65}, {255, 79}}},
        {0.0f, 0.0f, 1.0f, 256, {{0, 0}, {255, 255}}},
        {1.0f, 0.0f, 1.0f, 256, {{0, 255}, {128, 255}, {255, 255}}},
        {-1.0f, 0.0f, 1.0f, 256, {{0, 0}, {128, 0}, {255, 0}}},
    };
    for (const Case& c : cases) {
        const ToneTable t(c.b, c.c, c.g);
        EXPECT_EQ(t.Factor(), c.factor) << c.b << " " << c.c << " " << c.g;
        for (const auto& [level, value] : c.levels)
            EXPECT_EQ(t[level], value) << c.b << " " << c.c << " " << c.g << " level " << level;
    }
}

TEST(ToneTable, UntrustedValuesGiveAUsableTable)
{
    // 1.0157 x 255 is 259: the factor's divisor would be 0; 1.02 turns the
    // table over; NaN and infinity read as neutral; a huge brightness would
    // wrap at 16 bits.
    for (float contrast : {1.0157f, 1.02f, 50.0f, -50.0f, std::nanf(""), INFINITY}) {
        const ToneTable t(0.0f, contrast, 1.0f);
        // Equal neighbours pass, because levels held at 0 or 255 form flat runs; only a table that
        // falls somewhere fails.
        for (int i = 1; i < 256; ++i)
            ASSERT_GE(t[i], t[i - 1]) << "contrast " << contrast << " level " << i;
    }
    // 1.02 x 255 is 260.1, past 259, where the divisor turns negative; the equal factors show that
    // such a contrast is held to what 1.0 gives.
    EXPECT_EQ(ToneTable(0.0f, 1.02f, 1.0f).Factor(), ToneTable(0.0f, 1.0f, 1.0f).Factor());
    const ToneTable nan(std::nanf(""), std::nanf(""), std::nanf(""));
    EXPECT_EQ(nan.Factor(), 256);
    EXPECT_EQ(nan[128], ToneTable(0, 0, 1)[128]);
    EXPECT_TRUE(ToneTable::IsNeutral(std::nanf(""), 0.0f, INFINITY));
    EXPECT_EQ(ToneTable(100.0f, 0.0f, 1.0f)[0], 255) << "a huge brightness stays bright";
    EXPECT_EQ(ToneTable(-100.0f, 0.0f, 1.0f)[255], 0);
}

TEST(ToneTable, ApplyMapsGreyAndTheColourBytesOfArgbKeepingAlpha)
{
    const ToneTable t(0.1f, 0.2f, 1.2f);
    QImage grey = GreyImage(3, 2, 64);
    grey.setDotsPerMeterX(1234);
    const QImage g = t.Apply(grey);
    EXPECT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.constScanLine(1)[2], 81);
    EXPECT_EQ(g.dotsPerMeterX(), 1234);

    QImage argb(2, 1, QImage::Format_ARGB32);
    // ARGB32 stores colour not multiplied by alpha, so even at alpha 7 the level 128 must come out
    // as 219, as in the known table for these settings.
    argb.setPixel(0, 0, qRgba(128, 128, 128, 7));
    argb.setPixel(1, 0, qRgba(192, 192, 192, 255));
    const QImage a = t.Apply(argb);
    EXPECT_EQ(a.pixel(0, 0), qRgba(219, 219, 219, 7));
    EXPECT_EQ(a.pixel(1, 0), qRgba(255, 255, 255, 255));
    EXPECT_TRUE(t.Apply(QImage(2, 2, QImage::Format_Mono)).isNull());
}

TEST(UnsharpMask, SharpeningCases)
{
    struct Case {
        const char* what;
        int radius;
        float amount;
        int denoise;
        int spot;
        bool changed;
    };
    const Case cases[] = {
        {"radius 1 is a 1 x 1 kernel", 1, 5.0f, 0, 200, false},
        {"radius 0 switches it off", 0, 1.0f, 0, 200, false},
        {"amount 0 changes nothing", 3, 0.0f, 0, 200, false},
    };
    for (const Case& c : cases) {
        const QImage before = Spot(100, c.spot);
        QImage image = before;
        // A null blur counts as sharpening switched off, so a case passes either way as long as
        // the pixels stay the same. The copy in before shares its data only until Sharpen writes.
        const QImage blur = UnsharpMask::Blur(image, c.radius);
        if (!blur.isNull())
            UnsharpMask::Sharpen(image, blur, c.amount, c.denoise);
        EXPECT_EQ(image != before, c.changed) << c.what;
    }
    // Denoise 10 against surroundings of 100: a pixel 10 brighter stays, one
    // 11 brighter is pushed away by the amount.
    const QImage flat = GreyImage(9, 9, 100);
    QImage ten = Spot(100, 110);
    ASSERT_TRUE(UnsharpMask::Sharpen(ten, flat, 1.0f, 10));
    EXPECT_EQ(ten, Spot(100, 110));
    QImage eleven = Spot(100, 111);
    ASSERT_TRUE(UnsharpMask::Sharpen(eleven, flat, 1.0f, 10));
    // The difference from the blur, times the amount, is added to the pixel: 111 + 1.0 x (111 -
    // 100) = 122.
    EXPECT_EQ(eleven, Spot(100, 122));
    QImage dark = Spot(100, 20);
    // 20 + 2.0 x (20 - 100) is -140, which must stop at 0 and not wrap round in the byte.
    ASSERT_TRUE(UnsharpMask::Sharpen(dark, flat, 2.0f, 10));
    EXPECT_EQ(dark, Spot(100, 0)) << "held to 0";
    // The real blur of a spot lies below it, so the spot is pushed up.
    QImage image = Spot(100, 200);
    ASSERT_TRUE(UnsharpMask::Sharpen(image, UnsharpMask::Blur(image, 3), 1.0f, 0));
    EXPECT_EQ(image.constScanLine(4)[4], 255);
}

TEST(UnsharpMask, RadiusIsHeldAndArgbKeepsAlpha)
{
    EXPECT_EQ(UnsharpMask::EffectiveRadius(1000000), UnsharpMask::MaxRadius);
    EXPECT_EQ(UnsharpMask::EffectiveRadius(-5), 0);
    // Blur has to hold the radius itself, since callers may pass it a raw value without asking
    // EffectiveRadius first.
    const QImage huge = UnsharpMask::Blur(Spot(100, 200), 1000000);
    EXPECT_EQ(huge, UnsharpMask::Blur(Spot(100, 200), UnsharpMask::MaxRadius));

    QImage argb(9, 9, QImage::Format_ARGB32);
    argb.fill(qRgba(100, 100, 100, 40));
    argb.setPixel(4, 4, qRgba(200, 200, 200, 90));
    // The blur of a colour picture is a single grey plane serving all three channels, so a grey
    // pixel must stay grey after sharpening.
    const QImage blur = UnsharpMask::Blur(argb, 3);
    ASSERT_EQ(blur.format(), QImage::Format_Grayscale8);
    ASSERT_TRUE(UnsharpMask::Sharpen(argb, blur, 1.0f, 0));
    const QRgb p = argb.pixel(4, 4);
    EXPECT_EQ(qAlpha(p), 90);
    EXPECT_EQ(qRed(p), qBlue(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
    EXPECT_GT(qBlue(p), 200);
    EXPECT_FALSE(UnsharpMask::Sharpen(argb, GreyImage(3, 3, 0), 1.0f, 0)) << "sizes differ";
}

TEST(AreaReduction, StripesBecomeTheirMeanNotASample)
{
    // Reduced 6:1, every new pixel covers six of a stripe period's seven
    // pixels: 2 or 3 white ones, a mean of 85 to 128.
    const QImage reduced = AreaReduction::Reduce(Stripes(7 * 60, 12), 70, 2);
    ASSERT_EQ(reduced.size(), QSize(70, 2));
    // The stripes are vertical, so one row is enough. Two white pixels of six give 2 x 255 / 6 =
    // 85 and three give 127.5; picking single pixels would give 0 or 255 and fail both bounds.
    int lo = 255;
    int hi = 0;
    for (int x = 0; x < 70; ++x) {
        lo = std::min<int>(lo, reduced.constScanLine(1)[x]);
        hi = std::max<int>(hi, reduced.constScanLine(1)[x]);
    }
    EXPECT_GE(lo, 85);
    EXPECT_LE(hi, 128);
}

TEST(AreaReduction, TransparentPixelsAddNoColour)
{
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(255, 255, 255, 0));
    argb.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const QImage reduced = AreaReduction::Reduce(argb, 1, 1);
    ASSERT_EQ(reduced.format(), QImage::Format_ARGB32_Premultiplied);
    // Converting back divides the colour by alpha. The mean alpha is 255 / 2, about 128, and the
    // colour stays near 0; averaging the channels without their alpha would give a red of about
    // 127.
    const QRgb p = reduced.convertToFormat(QImage::Format_ARGB32).pixel(0, 0);
    EXPECT_NEAR(qAlpha(p), 128, 1);
    EXPECT_LE(qRed(p), 1) << "the clear white pixel must not lighten the mean";
    EXPECT_TRUE(AreaReduction::Reduce(argb, 3, 1).isNull()) << "no enlargement";
    EXPECT_TRUE(AreaReduction::Reduce(QImage(), 1, 1).isNull());
}
