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
    const QTransform sixToOne = QTransform::fromScale(1.0 / 6.0, 1.0 / 6.0);
    const QImage smooth = BitmapScanImage::DrawTarget(stripes, sixToOne, 140, 10, false, true);
    ASSERT_EQ(smooth.size(), QSize(140, 10));
    const auto [lo, hi] = GreyRange(smooth, 5, 2, 138);
    EXPECT_GE(lo, 84);
    EXPECT_LE(hi, 129);
    EXPECT_EQ(qAlpha(smooth.pixel(70, 5)), 255);

    // Pass-through keeps the pixels as they are.
    const QImage sharp = BitmapScanImage::DrawTarget(stripes, sixToOne, 140, 10, false, false);
    const auto [sharpLo, sharpHi] = GreyRange(sharp, 5, 2, 138);
    EXPECT_EQ(sharpLo, 0);
    EXPECT_EQ(sharpHi, 255);

    // Enlarging is left to the painter.
    const QImage big = BitmapScanImage::DrawTarget(Stripes(14, 2), QTransform::fromScale(2, 2), 28, 4, false, true);
    EXPECT_EQ(qGray(big.pixel(1, 1)), 255);
}
