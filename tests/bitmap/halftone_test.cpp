/*
 * Exercises the halftone screen that HalftoneImage lays over grey pictures, using a Ditherer that
 * is initialised before the first call. Flat pictures from Grey go in, and Share measures how much
 * of the 1-bit result is inked, reading bits through MonoPixel. One test also drives HT_Worker by
 * hand, band after band, and compares that with what HalftoneImage returns.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "bitmap/ditherer.h"
#include "bitmap/halftoneimage.h"

namespace {

QImage Grey(int w, int h, int grey)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(grey);
    return image;
}

bool MonoPixel(const QImage& mono, int x, int y)
{
    // Format_MonoLSB keeps the leftmost pixel in the lowest bit, so x = 12 is bit 4 of byte 1.
    return (mono.constScanLine(y)[x >> 3] >> (x & 7)) & 1;
}

double Share(const QImage& mono)
{
    int n = 0;
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            n += MonoPixel(mono, x, y);
    return double(n) / (mono.width() * mono.height());
}

} // namespace

TEST(HalftoneTest, SquareScreenRepeatsEveryTwoCells)
{
    Ditherer d;
    d.Init(1.0f);
    const QImage out = HalftoneImage(d, Grey(64, 48, 64), 8.0f, 0.0f);
    ASSERT_EQ(out.size(), QSize(64, 48));
    ASSERT_EQ(out.format(), QImage::Format_MonoLSB);
    // Two cells of 8 pixels make a period of 16; the bounds keep x + 16 and y + 16 inside the
    // picture.
    for (int y = 0; y + 16 < out.height(); ++y)
        for (int x = 0; x + 16 < out.width(); ++x) {
            ASSERT_EQ(MonoPixel(out, x, y), MonoPixel(out, x + 16, y)) << x << "," << y;
            ASSERT_EQ(MonoPixel(out, x, y), MonoPixel(out, x, y + 16)) << x << "," << y;
        }
    // Grey 64 fills about half of every odd cell with a round dot about its
    // centre and leaves the even cells empty.
    EXPECT_NEAR(Share(out), 0.25, 0.05);
    EXPECT_TRUE(MonoPixel(out, 12, 4));   // centre of cell (1, 0)
    EXPECT_FALSE(MonoPixel(out, 8, 0));   // corner of cell (1, 0)
    EXPECT_FALSE(MonoPixel(out, 4, 4));   // cell (0, 0) is even
}

TEST(HalftoneTest, ShareFollowsGreyAtAnyAngle)
{
    Ditherer d;
    d.Init(1.0f);
    for (float angle : {0.0f, 22.5f, 45.0f, -30.0f}) {
        EXPECT_EQ(Share(HalftoneImage(d, Grey(80, 80, 0), 6.0f, angle)), 0.0) << angle;
        EXPECT_EQ(Share(HalftoneImage(d, Grey(80, 80, 255), 6.0f, angle)), 1.0) << angle;
        // The expected share is grey / 254, so 127 gives 0.5 and 200 about 0.79.
        for (int grey : {40, 127, 200})
            EXPECT_NEAR(Share(HalftoneImage(d, Grey(120, 120, grey), 6.0f, angle)), grey / 254.0, 0.04)
                << angle << " grey " << grey;
    }
}

TEST(HalftoneTest, BandsInThreadsMatchBandsInTurn)
{
    Ditherer d;
    d.Init(1.0f);
    QImage in(50, 37, QImage::Format_ARGB32);
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x)
            in.setPixel(x, y, qRgb(x * 5, x * 5, x * 5));
    const QImage threaded = HalftoneImage(d, in, 5.5f, 22.5f);

    QImage serial(in.size(), QImage::Format_MonoLSB);
    // A new QImage has uninitialised pixels, so the bits are cleared before the workers run.
    serial.fill(0);
    // The three bands must cover the picture between them, as rows no worker fills would stay 0.
    for (int band = 0; band < 3; ++band) {
        HT_Worker w;
        w.source = &in;
        w.destination = &serial;
        w.cellSize = 5.5f;
        w.angle = 22.5f;
        // 22.5 degrees is about 0.3927 radians, and the scale of 1 / 5.5 turns a cell of 5.5
        // pixels into one unit.
        w.matrix.Rotate(22.5f * 0.017453292f);
        w.matrix.ScaleUniform(1.0f / 5.5f);
        w.band = band;
        w.destinationBits = serial.bits();
        w.destinationStride = serial.bytesPerLine();
        w.run();
    }
    EXPECT_EQ(threaded, serial);
    // Fewer rows than bands leaves some bands empty.
    EXPECT_EQ(HalftoneImage(d, Grey(10, 2, 255), 4.0f, 0.0f).size(), QSize(10, 2));
    EXPECT_EQ(Share(HalftoneImage(d, Grey(10, 2, 255), 4.0f, 0.0f)), 1.0);
}

TEST(HalftoneTest, NonPositiveCellSizeGivesNoImage)
{
    Ditherer d;
    d.Init(1.0f);
    EXPECT_TRUE(HalftoneImage(d, Grey(10, 10, 100), 0.0f, 0.0f).isNull());
    EXPECT_TRUE(HalftoneImage(d, Grey(10, 10, 100), -2.0f, 0.0f).isNull());
    // Infinity is greater than zero, so a check for non-positive sizes alone would let it through.
    EXPECT_TRUE(HalftoneImage(d, Grey(10, 10, 100), std::numeric_limits<float>::infinity(), 0.0f).isNull());
}
