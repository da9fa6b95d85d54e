/*
 * Checks how a grey picture is brought onto a target raster under a transform, using stripes and
 * noise generated here. One test bounds the grey values left after a 6:1 reduction, with and
 * without smoothing. The other runs CopyGreyTarget and PaintTarget on the same placements and
 * demands equal pixels, then lists inputs for which the copy must decline.
 */
#include <QImage>
#include <QTransform>
#include <algorithm>
#include <gtest/gtest.h>

#include "planning/bitmapscanimage.h"

namespace {

// Vertical stripes repeating every 7 pixels: 3 white, 4 black.
QImage Stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = x % 7 < 3 ? 255 : 0;
    return image;
}

// The range is half open and the start values are inverted, so the first pixel sets both ends; an
// empty range returns {255, 0}.
std::pair<int, int> GreyRange(const QImage& argb, int y, int from, int to)
{
    int lo = 255;
    int hi = 0;
    for (int x = from; x < to; ++x) {
        const int g = qGray(argb.pixel(x, y));
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    return {lo, hi};
}

} // namespace

TEST(BitmapScanImage, SmoothReductionAveragesStripesInsteadOfSamplingThem)
{
    // 7-pixel stripes reduced 6:1: each target pixel covers six pixels of a
    // period, 2 or 3 of them white, so its mean lies in 85 .. 128. Sampled
    // bilinearly they would keep values from 0 to 255: moire in the dither.
    const QImage stripes = Stripes(7 * 6 * 20, 60);
    // The picture is 840 x 60 pixels, so a sixth of it fills the 140 x 10 target exactly.
    const QTransform sixToOne = QTransform::fromScale(1.0 / 6.0, 1.0 / 6.0);
    const QImage smooth = BitmapScanImage::DrawTarget(stripes, sixToOne, 140, 10, false, true);
    ASSERT_EQ(smooth.size(), QSize(140, 10));
    // Two columns at each end are left out, so the picture's border has no say in the range.
    const auto [lo, hi] = GreyRange(smooth, 5, 2, 138);
    // Two white pixels of six give 85 and three give 127.5; the limits leave one grey level for
    // rounding.
    EXPECT_GE(lo, 84);
    EXPECT_LE(hi, 129);
    EXPECT_EQ(qAlpha(smooth.pixel(70, 5)), 255);

    // Pass-through keeps the pixels as they are.
    const QImage sharp = BitmapScanImage::DrawTarget(stripes, sixToOne, 140, 10, false, false);
    const auto [sharpLo, sharpHi] = GreyRange(sharp, 5, 2, 138);
    // A step of 6 in a period of 7 moves the phase back by one, so seven neighbouring target
    // pixels meet every phase and both extremes must turn up.
    EXPECT_EQ(sharpLo, 0);
    EXPECT_EQ(sharpHi, 255);

    // Enlarging is left to the painter.
    const QImage big = BitmapScanImage::DrawTarget(Stripes(14, 2), QTransform::fromScale(2, 2), 28, 4, false, true);
    EXPECT_EQ(qGray(big.pixel(1, 1)), 255);
}

namespace {

QImage NoiseGrey(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The product wraps modulo 2^32, and the top byte is taken because the low bits of
            // such a generator repeat after short periods. A fixed seed gives the same picture on
            // every run.
            seed = seed * 1664525u + 1013904223u;
            image.scanLine(y)[x] = uchar(seed >> 24);
        }
    return image;
}

} // namespace

TEST(BitmapScanImage, WholePixelPlacementsAreCopiedAsThePainterDrawsThem)
{
    // Every placement where each picture pixel lands on one target pixel:
    // the copy holds the painter's grey and covers what it makes opaque.
    const QImage picture = NoiseGrey(37, 23, 7);
    // The picture is 37 x 23 and the target 40 x 30. "flipped in y" maps rows 0 .. 22 to 29 .. 7;
    // "partly off the grid" keeps columns 0 .. 26 and cuts the rows at 29.
    struct Case {
        const char* name;
        QTransform t;
    } cases[] = {
        {"in place", QTransform()},
        {"moved", QTransform::fromTranslate(3, 2)},
        {"flipped in y", QTransform(1, 0, 0, -1, 5, 30)},
        {"flipped in x", QTransform(-1, 0, 0, 1, 40, 1)},
        {"turned half", QTransform(-1, 0, 0, -1, 30, 20)},
        {"partly off the grid", QTransform::fromTranslate(-10, 12)},
        {"off the grid", QTransform::fromTranslate(50, 0)},
        {"a rounding from 1", QTransform(1.0 - 1e-9, 0, 0, -(1.0 + 1e-9), 2, 25)},
    };
    for (const Case& c : cases) {
        for (const bool negative : {false, true}) {
            for (const bool smooth : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (negative ? " negative" : "") + (smooth ? " smooth" : ""));
                QImage grey;
                QRect covered;
                // A placement wholly outside still has to succeed, with nothing covered.
                ASSERT_TRUE(BitmapScanImage::CopyGreyTarget(picture, c.t, 40, 30, negative, grey, covered));
                const QImage painted = BitmapScanImage::PaintTarget(picture, c.t, 40, 30, negative, smooth);
                ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
                ASSERT_EQ(grey.size(), painted.size());
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x) {
                        const QRgb p = painted.pixel(x, y);
                        // No target pixel may be partly covered, otherwise one rectangle could not
                        // describe the coverage.
                        ASSERT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << x << "," << y;
                        ASSERT_EQ(covered.contains(x, y), qAlpha(p) == 255) << x << "," << y;
                        // The grey is compared outside the covered rectangle too, so the
                        // background has to match in the negative case as well.
                        ASSERT_EQ(grey.constScanLine(y)[x], qBlue(p)) << x << "," << y;
                    }
            }
        }
    }

    // Anything else is left to the painter.
    QImage grey;
    QRect covered;
    // A scale of 1.01 drifts by 0.37 pixel over 37 columns and is refused, while the 1e-9 above
    // drifts by far less than a pixel and is accepted.
    const QTransform others[] = {QTransform::fromScale(0.5, 0.5), QTransform::fromTranslate(0.5, 0),
                                 QTransform().rotate(90), QTransform(1.01, 0, 0, 1, 0, 0)};
    for (const QTransform& t : others)
        EXPECT_FALSE(BitmapScanImage::CopyGreyTarget(picture, t, 40, 30, false, grey, covered));
    EXPECT_FALSE(BitmapScanImage::CopyGreyTarget(picture.convertToFormat(QImage::Format_ARGB32), QTransform(), 40,
                                                 30, false, grey, covered));
    // None of the refused calls may have written to the output image.
    EXPECT_TRUE(grey.isNull());
}
