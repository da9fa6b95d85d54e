/*
 * Checks the conversion of grey and ARGB pictures to one-bit pictures, where a set bit is a light
 * pixel. The ditherer tests call Init, mainly through Ready, feed in small even pictures from
 * Uniform and read the result with Bit and CountSet. Init maps greys 0 to 255 onto tones 0 to
 * 2047, and many expected numbers come from that scale. Thresholding and sketching are also tested
 * as free functions, without a Ditherer. The screen tables are shared by all ditherers, so their
 * tests cover threads and repeated Init calls too.
 */
#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "bitmap/ditherer.h"
#include "bitmap/sketchimage.h"
#include "bitmap/thresholdimage.h"
#include "document/cuttypes.h"

namespace {

// On an 8-bit image fill stores the raw byte, so the grey goes in unchanged. Converting afterwards
// gives ARGB32 pixels with three equal channels and full alpha.
QImage Uniform(int w, int h, int grey, QImage::Format format = QImage::Format_Grayscale8)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(grey);
    return image.convertToFormat(format);
}

// MonoLSB packs eight pixels to a byte with the leftmost in the lowest bit: x = 10 is bit 2 of
// byte 1. The format Mono has the opposite bit order and would be misread here.
bool Bit(const QImage& mono, int x, int y)
{
    return (mono.constScanLine(y)[x >> 3] >> (x & 7)) & 1;
}

// Goes pixel by pixel up to the width, so the padding bits at the end of a row are not counted.
int CountSet(const QImage& mono)
{
    int n = 0;
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            n += Bit(mono, x, y);
    return n;
}

// The standard Bayer matrix, built by its recursion
// M(2n) = [[4M, 4M + 2], [4M + 3, 4M + 1]], indexed [row][column].
std::array<std::array<int, 8>, 8> RecursiveBayer()
{
    std::array<std::array<int, 8>, 8> m{};
    int size = 1;
    // Three passes fill squares of 2, 4 and 8. The first turns the single 0 into rows 0 2 and 3 1;
    // the second starts with the row 0 8 2 10.
    while (size < 8) {
        std::array<std::array<int, 8>, 8> next{};
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                const int v = 4 * m[size_t(r)][size_t(c)];
                next[size_t(r)][size_t(c)] = v;
                next[size_t(r)][size_t(c + size)] = v + 2;
                next[size_t(r + size)][size_t(c)] = v + 3;
                next[size_t(r + size)][size_t(c + size)] = v + 1;
            }
        m = next;
        size *= 2;
    }
    return m;
}

// With the default gamma of 1 the tone curve is a straight line, which lets the tests work out
// tones by hand.
Ditherer Ready(float gamma = 1.0f)
{
    Ditherer d;
    d.Init(gamma);
    return d;
}

} // namespace

TEST(DithererTest, InitFillsToneCurveAndMatrices)
{
    const Ditherer d = Ready();
    EXPECT_TRUE(d.IsInitialised());
    EXPECT_EQ(d.toneTable[0], 0);
    // 128 x 2047 / 255 is 1027.53, cut to 1027.
    EXPECT_EQ(d.toneTable[128], 1027);
    EXPECT_EQ(d.toneTable[255], 2047);

    const Ditherer g = Ready(2.2f);
    EXPECT_EQ(g.toneTable[0], 0);
    EXPECT_EQ(g.toneTable[255], 2047);
    // A gamma above 1 darkens the middle tones, here to less than half the linear value, while
    // both ends stay put.
    EXPECT_LT(g.toneTable[128], 1027 / 2);
    for (int j = 1; j < 256; ++j)
        EXPECT_LE(g.toneTable[j - 1], g.toneTable[j]);

    // Matrix values m map onto -1023 .. 1023 as trunc(m x 2046 / 63 - 1023).
    const struct { int value; int entry; } scale[] = {{0, -1023}, {1, -990}, {21, -341}, {42, 341}, {63, 1023}};
    for (const auto& s : scale) {
        // Searches by value, not by position, so this checks the scaling alone; the layout of both
        // matrices has tests of its own.
        for (int k = 0; k < 64; ++k) {
            if (Ditherer::OrderedValues[k] == s.value) {
                EXPECT_EQ(d.orderedMatrix[k], s.entry) << s.value;
            }
            if (Ditherer::NewsprintValues[k] == s.value) {
                EXPECT_EQ(d.newsprintMatrix[k], s.entry) << s.value;
            }
        }
    }
}

TEST(DithererTest, OrderedMatrixIsTheTransposedBayerMatrix)
{
    const auto bayer = RecursiveBayer();
    // The indices are swapped on purpose: entry 1 of the flat table is 48, from row 1, column 0 of
    // the recursive matrix, whose row 0, column 1 holds 32.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(Ditherer::OrderedValues[r * 8 + c], bayer[size_t(c)][size_t(r)]) << r << "," << c;
}

TEST(DithererTest, NewsprintMatrixHoldsTwoClusteredDotsPerTile)
{
    // Dark-first values fill the top-left and bottom-right quadrants, the
    // second dot one step behind the first; the other two quadrants are the
    // light halves, mirrored the same way.
    std::array<bool, 64> seen{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const int tl = Ditherer::NewsprintValues[r * 8 + c];
            const int tr = Ditherer::NewsprintValues[r * 8 + c + 4];
            const int bl = Ditherer::NewsprintValues[(r + 4) * 8 + c];
            const int br = Ditherer::NewsprintValues[(r + 4) * 8 + c + 4];
            EXPECT_EQ(tl % 2, 0);
            EXPECT_LT(tl, 32);
            EXPECT_EQ(br, tl + 1);
            EXPECT_EQ(tr % 2, 1);
            EXPECT_GE(tr, 32);
            EXPECT_EQ(bl, tr - 1);
            for (int v : {tl, tr, bl, br})
                seen[size_t(v)] = true;
        }
    // The relations above would still allow repeated values. With 64 entries and 64 slots, a full
    // set proves that each value occurs once.
    for (bool s : seen)
        EXPECT_TRUE(s);
}

TEST(DithererTest, LevelThresholdSpansTheToneScale)
{
    EXPECT_EQ(Ditherer::LevelThreshold(0), 0);
    // The same 1027.53 comes out as 1028 here but as 1027 in the tone table, so the two scales
    // differ by one at this grey.
    EXPECT_EQ(Ditherer::LevelThreshold(128), 1028);
    EXPECT_EQ(Ditherer::LevelThreshold(255), 2047);
}

TEST(DithererTest, OrderedGreyLightsTheUpperHalfOfTheBayerRanks)
{
    // Grey 128 has tone 1027: entry + 1027 >= 1024 holds for the values
    // 32 .. 63, so exactly the pixels whose Bayer rank is 32 or more are set.
    const Ditherer d = Ready();
    const auto bayer = RecursiveBayer();
    for (QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_ARGB32}) {
        // 21 x 19 is no multiple of 8, so the matrix has to repeat and also be cut off at the
        // right and bottom edges. Both input formats must give the same bits.
        const QImage out = d.DitherOrdered(Uniform(21, 19, 128, format), d.orderedMatrix, 128);
        ASSERT_EQ(out.format(), QImage::Format_MonoLSB);
        // Ranks of 32 or more lie where x and y differ in their lowest bit, so the expected
        // picture is a checkerboard.
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                EXPECT_EQ(Bit(out, x, y), bayer[size_t(y & 7)][size_t(x & 7)] >= 32) << x << "," << y;
    }
}

TEST(DithererTest, ErrorDiffusionKeepsMeanBrightnessAndRepeats)
{
    const Ditherer d = Ready();
    using Kernel = QImage (Ditherer::*)(const QImage&, int) const;
    const struct { const char* name; Kernel kernel; int lightest; } kernels[] = {
        {"floyd-steinberg", &Ditherer::DitherFloydSteinberg, 192},
        {"stucki", &Ditherer::DitherStucki, 192},
        {"jarvis", &Ditherer::DitherJarvis, 192},
        // Atkinson drops a quarter of the error and so stretches the
        // contrast: only the middle grey keeps its share.
        {"atkinson", &Ditherer::DitherAtkinson, 128},
    };
    for (const auto& k : kernels) {
        // Runs from the mirror image of the lightest grey up to it: 64, 128, 192 for a limit of
        // 192, and 128 alone for Atkinson.
        for (int grey = 128 - (k.lightest - 128); grey <= k.lightest; grey += 64) {
            const QImage in = Uniform(96, 96, grey);
            const QImage out = (d.*k.kernel)(in, 128);
            ASSERT_EQ(out.size(), in.size()) << k.name;
            const double share = double(CountSet(out)) / (96.0 * 96.0);
            // Grey 64 has tone 513, so about 25 per cent of the pixels must be set. The tolerance
            // of 0.02 is some 184 of the 9216 pixels.
            EXPECT_NEAR(share, d.toneTable[grey] / 2047.0, 0.02) << k.name << " grey " << grey;
            EXPECT_EQ((d.*k.kernel)(in, 128), out) << k.name << ": the noise must repeat";
        }
        // The noise must not disturb the ends of the scale: pure black sets no pixel and pure
        // white sets all 320.
        EXPECT_EQ(CountSet((d.*k.kernel)(Uniform(40, 8, 0), 128)), 0) << k.name;
        EXPECT_EQ(CountSet((d.*k.kernel)(Uniform(40, 8, 255), 128)), 40 * 8) << k.name;
    }
}

TEST(DithererTest, AtkinsonAtLevel255NeedsFullTone)
{
    const Ditherer d = Ready();
    // Grey 254 has tone 2038, short of the 2047 that level 255 stands for, so only the first
    // pixel, raised to 255, may be set.
    QImage in = Uniform(4, 1, 254);
    in.scanLine(0)[0] = 255;
    const QImage out = d.DitherAtkinson(in, 255);
    EXPECT_TRUE(Bit(out, 0, 0));
    EXPECT_FALSE(Bit(out, 1, 0));
}

TEST(DithererTest, HacktoneWidensByTheFactorAndRejectsBadFactors)
{
    const Ditherer d = Ready();
    const QImage grey = Uniform(100, 10, 200);
    EXPECT_TRUE(d.DitherHacktone(grey, 1).isNull());
    EXPECT_TRUE(d.DitherHacktone(grey, 17).isNull());
    // Only the width grows by the factor; the number of rows stays the same.
    const QImage out = d.DitherHacktone(grey, 8);
    EXPECT_EQ(out.size(), QSize(800, 10));
    EXPECT_EQ(CountSet(d.DitherHacktone(Uniform(100, 10, 0), 8)), 0);
    // Runs are at least half a cell long: at grey 200 (tone 1605, 6 dots of
    // 256) the share of set dots follows the tone.
    EXPECT_NEAR(double(CountSet(out)) / (800.0 * 10.0), 1605.0 / 2048.0, 0.05);
}

TEST(DithererTest, DitherImageDispatchesByMode)
{
    const Ditherer d = Ready();
    const QImage grey = Uniform(40, 40, 100, QImage::Format_ARGB32);
    // Grayscale and DotMode hand back the input's ARGB32 format, not bits. Hacktone is 320 wide,
    // which is 40 pixels times a factor of 8.
    const struct { int mode; QSize size; QImage::Format format; } cases[] = {
        {ImageMode::Threshold, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Ordered, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Atkinson, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Dithered, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Stucki, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Jarvis, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Newsprint, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Sketch, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::Grayscale, {40, 40}, QImage::Format_ARGB32},
        {ImageMode::Slice3D, {40, 40}, QImage::Format_MonoLSB},
        {ImageMode::DotMode, {40, 40}, QImage::Format_ARGB32},
        {ImageMode::Hacktone, {320, 40}, QImage::Format_MonoLSB},
    };
    for (const auto& c : cases) {
        const QImage out = d.DitherImage(grey, c.mode, 128);
        EXPECT_EQ(out.size(), c.size) << c.mode;
        EXPECT_EQ(out.format(), c.format) << c.mode;
    }
    // A mode that DitherImage does not handle gives a null image, which callers have to check for.
    EXPECT_TRUE(d.DitherImage(grey, ImageMode::Halftone, 128).isNull());
    EXPECT_TRUE(d.DitherImage(grey, 13, 128).isNull());
    // Threshold at level 128 on grey 100: all dark.
    EXPECT_EQ(CountSet(d.DitherImage(grey, ImageMode::Threshold, 128)), 0);
    // A grey equal to the level counts as light, so all 40 x 40 pixels are set.
    EXPECT_EQ(CountSet(d.DitherImage(grey, ImageMode::Threshold, 100)), 1600);
}

TEST(ThresholdImageTest, GreyWindowAndTransparentPixels)
{
    // Both ends of the window 100 to 200 belong to it. Alpha 127 is transparent and 128 is not; a
    // transparent pixel is set even at grey 255, above the window.
    const struct { int grey; int alpha; bool set; } cases[] = {
        {99, 255, false}, {100, 255, true}, {200, 255, true}, {201, 255, false},
        // Transparent pixels count as bright whatever their grey.
        {0, 127, true}, {255, 0, true}, {0, 128, false},
    };
    for (const auto& c : cases) {
        // Nine pixels wide, so that pixel 8 falls into the second byte of the row.
        QImage argb(9, 1, QImage::Format_ARGB32);
        argb.fill(qRgba(c.grey, c.grey, c.grey, c.alpha));
        const QImage out = ThresholdImage(argb, 100, 200);
        EXPECT_EQ(Bit(out, 8, 0), c.set) << c.grey << "/" << c.alpha;
        if (c.alpha == 255) {
            EXPECT_EQ(Bit(ThresholdImage(Uniform(9, 1, c.grey), 100, 200), 8, 0), c.set) << c.grey;
        }
    }
}

TEST(SketchImageTest, WindowFollowsImageSizeAndDarkLinesStayDark)
{
    EXPECT_EQ(SketchBlockSize(40, 40), 3);
    EXPECT_EQ(SketchBlockSize(640, 480), 15);
    // The long side does not widen the window: 10 x 1000 gets the same 3 as 40 x 40.
    EXPECT_EQ(SketchBlockSize(10, 1000), 3);

    // One dark column on a light ground: the line must stay dark and the ground far from it must
    // be set.
    QImage in = Uniform(64, 64, 230);
    for (int y = 0; y < 64; ++y)
        in.setPixel(31, y, 20);
    const QImage out = SketchImage(in, 64);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_FALSE(Bit(out, 31, 30));
    EXPECT_TRUE(Bit(out, 10, 30));
}

TEST(ScreenTablesTest, CoverageMatchesDenseSampling)
{
    // No Ditherer is initialised here, so when this test runs alone the accessors themselves have
    // to supply filled tables.
    const float* coverage = Ditherer::ScreenCoverage();
    const float* thresholds = Ditherer::ScreenThresholds();
    EXPECT_EQ(thresholds[0], 0.0f);
    EXPECT_EQ(thresholds[1023], 127.0f);
    // Entries 723 and 724 have radii of about 0.9995 and 1.0009, on either side of the point where
    // the square's sides begin to cut the disc. At 1023 the radius reaches the corners and the
    // coverage is 1.
    for (int i : {0, 200, 500, 723, 724, 900, 1023}) {
        // The share of the square -1 .. 1 inside a disc of radius r.
        const double r = i / 1023.0 * std::sqrt(2.0);
        const int n = 600;
        int inside = 0;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                // Samples sit at the centres of 600 x 600 cells, so none lies exactly at the
                // middle and radius 0 counts nothing.
                const double x = -1.0 + (a + 0.5) * 2.0 / n;
                const double y = -1.0 + (b + 0.5) * 2.0 / n;
                inside += x * x + y * y <= r * r;
            }
        const double share = double(inside) / (n * n);
        EXPECT_NEAR(coverage[i], share, 0.004) << i;
        // A tolerance of zero: the threshold is exactly the coverage times 127 with the fraction
        // cut off.
        EXPECT_NEAR(thresholds[i], std::trunc(coverage[i] * 127.0), 0.0) << i;
    }
}

TEST(ScreenTablesTest, ConcurrentInitGivesTheSameTables)
{
    // Worker threads initialise ditherers of their own; the shared screen
    // tables must come out whole for every one of them.
    std::array<std::array<float, 2>, 4> seen{};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so seen needs no lock; the index is captured by value
    // because the loop goes on changing it. The joins come before the slots are read.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            Ditherer d;
            d.Init(1.0f);
            seen[t] = {Ditherer::ScreenThresholds()[1023], Ditherer::ScreenCoverage()[512]};
        });
    for (auto& th : threads)
        th.join();
    for (const auto& s : seen) {
        EXPECT_EQ(s[0], 127.0f);
        EXPECT_EQ(s[1], Ditherer::ScreenCoverage()[512]);
    }
    // A later Init leaves them as they are.
    const std::vector<float> before(Ditherer::ScreenCoverage(), Ditherer::ScreenCoverage() + 1024);
    Ready(2.0f);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Ditherer::ScreenCoverage()));
}
