#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bitmaptestsupport.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "planning/rasterscanner.h"

using bitmaptest::DebugCapture;
using bitmaptest::Filled;
using bitmaptest::ImageLayer;
using bitmaptest::Place;

namespace {

struct BitmapBurn {
    float x0, x1, y, value;
};

std::vector<BitmapBurn> Burns(const PathShape* path)
{
    std::vector<BitmapBurn> out;
    if (!path)
        return out;
    for (const PathPrim& p : path->prims) {
        if (p.p0 == p.p1)
            continue;
        const PathVertex& a = path->verts[p.p0];
        const PathVertex& b = path->verts[p.p1];
        out.push_back({std::min(a.x, b.x), std::max(a.x, b.x), a.y, a.c0x});
    }
    return out;
}

bool ScanOne(RasterScanner& scanner, BitmapShape* bitmap, float interval)
{
    return scanner.Scan(QVector<Shape*>{bitmap}, 0.0f, interval, 0.0f, false, false, 0.0f);
}

} // namespace

TEST(RasterScannerBitmapTest, ResampledImagesAreCappedAt2To29Pixels)
{
    // 4000 x 4000 mm at 0.1 mm: 40000 x 40000 pixels. Both passes refuse
    // it and say so; the scan itself goes on without that bitmap.
    for (int mode : {int(ImageMode::Threshold), int(ImageMode::Grayscale)}) {
        auto layer = ImageLayer(mode, 0.1f);
        auto bitmap = Place(Filled(4, 4, 0), 0, 0, 4000, 4000, layer.get());
        RasterScanner scanner;
        DebugCapture capture;
        EXPECT_TRUE(ScanOne(scanner, bitmap.get(), 0.1f)) << mode;
        EXPECT_TRUE(capture.Has(QStringLiteral("Rotated image exceeds allocation maximum:"))) << mode;
        EXPECT_TRUE(Burns(scanner.outputPath).empty()) << mode;
    }
}

TEST(RasterScannerBitmapTest, ResolutionOfZeroIsARasterizeFailure)
{
    for (int mode : {int(ImageMode::Threshold), int(ImageMode::Grayscale)}) {
        for (float dpi : {0.0f, -254.0f}) {
            auto layer = ImageLayer(mode, 0.1f);
            layer->dpi = dpi;
            auto bitmap = Place(Filled(10, 10, 0), 0, 0, 1, 1, layer.get());
            RasterScanner scanner;
            EXPECT_FALSE(ScanOne(scanner, bitmap.get(), 0.1f)) << mode << " " << dpi;
            EXPECT_EQ(scanner.outputPath, nullptr);
            EXPECT_TRUE(scanner.lastError.contains(QStringLiteral("dpi"))) << scanner.lastError.toStdString();
        }
    }
}

TEST(RasterScannerBitmapTest, GrayscaleWhiteFollowsTheLasersMinimumPower)
{
    // Opaque white, grey 100, and a transparent pixel.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 0, qRgba(100, 100, 100, 255));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    const struct { bool laser1; float min1; bool laser2; float min2; int white; } cases[] = {
        {true, 0.0f, false, 0.0f, 255},
        {true, 10.0f, false, 0.0f, 254},
        {false, 10.0f, true, 0.0f, 255},
        {false, 0.0f, true, 5.0f, 254},
        {false, 0.0f, false, 0.0f, 254},
    };
    for (const auto& c : cases) {
        auto layer = ImageLayer(ImageMode::Grayscale, 1.0f);
        SubLayer& sub = layer->GetSubLayer();
        sub.enableLaser1 = c.laser1;
        sub.minPower = c.min1;
        sub.enableLaser2 = c.laser2;
        sub.minPower2 = c.min2;
        auto bitmap = Place(image, 0, 0, 3, 1, layer.get());
        RasterScanner scanner;
        QImage out;
        scanner.RenderProcessedBitmap(bitmap.get(), out);
        ASSERT_EQ(out.size(), QSize(3, 1));
        ASSERT_EQ(out.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(out.constScanLine(0)[0], c.white) << c.laser1 << c.min1 << c.laser2 << c.min2;
        EXPECT_EQ(out.constScanLine(0)[1], 100);
        EXPECT_EQ(out.constScanLine(0)[2], 255);
        EXPECT_TRUE(scanner.processedBitmap.isNull());
    }
}

TEST(RasterScannerBitmapTest, TransparentRegionNeverBurnsAlsoWhenNegative)
{
    // Left half transparent black, right half opaque light grey.
    QImage image = Filled(20, 10, 200);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    for (bool negative : {false, true}) {
        auto layer = ImageLayer(ImageMode::Threshold, 0.1f);
        layer->negative = negative;
        auto bitmap = Place(image, 0, 0, 2, 1, layer.get());
        RasterScanner scanner;
        ASSERT_TRUE(ScanOne(scanner, bitmap.get(), 0.1f));
        const std::vector<BitmapBurn> burns = Burns(scanner.outputPath);
        // Light grey burns only when inverted, and then only its own half.
        EXPECT_EQ(burns.empty(), !negative);
        for (const BitmapBurn& b : burns)
            EXPECT_GE(b.x0, 0.9f) << negative;
    }
}

TEST(RasterScannerBitmapTest, TurnedBitmapsKeepEveryPixelInPlace)
{
    // An asymmetric pattern: a black L in a white 6 x 5 picture (an odd
    // number of rows puts the picture's edge half a line off the grid).
    QImage image = Filled(6, 5, 255);
    const QRgb black = qRgb(0, 0, 0);
    for (int x = 0; x < 6; ++x)
        image.setPixel(x, 0, black);
    for (int y = 0; y < 5; ++y)
        image.setPixel(0, y, black);
    image.setPixel(4, 2, black);
    // Pass-through bitmaps square to the scan are used pixel for pixel;
    // others are resampled onto the same grid.
    const struct { float turn; bool passThrough; } cases[] = {
        {90.0f, true}, {-90.0f, true}, {180.0f, true}, {0.0f, true},
        {90.0f, false}, {180.0f, false}, {-90.0f, false},
    };
    for (const auto& c : cases) {
        const float turn = c.turn;
        auto layer = ImageLayer(ImageMode::Threshold, 1.0f);
        layer->passThrough = c.passThrough;
        auto bitmap = Place(image, 0, 0, 6, 5, layer.get());
        Matrix2x3 m = bitmap->transform;
        m.Rotate(turn * 3.14159265f / 180.0f);
        bitmap->transform = m;
        bitmap->MarkGeometryDirty();
        RasterScanner scanner;
        // Pass-through scans take their interval from the picture's rows.
        const float interval = c.passThrough ? 0.3f : 1.0f;
        ASSERT_TRUE(scanner.Scan(QVector<Shape*>{bitmap.get()}, 0.0f, interval, 0.0f, false, false, 0.0f));
        // Every pixel centre along each burn maps back onto a black pixel,
        // and the burned length is one mm per black pixel. Runs of 1-bit
        // images are placed half a pixel left of the picture's centre.
        const Matrix2x3 toLocal = bitmap->GetWorldMatrix().Inverted();
        double burned = 0.0;
        for (const BitmapBurn& b : Burns(scanner.outputPath)) {
            burned += b.x1 - b.x0;
            for (float x = b.x0 + 0.5f; x < b.x1; x += 1.0f) {
                const Point2 local = toLocal.Map(Point2(x + 0.5f, b.y));
                const int px = int(std::floor(local.x + 3.0f));
                const int py = int(std::floor(local.y + 2.5f));
                ASSERT_TRUE(px >= 0 && px < 6 && py >= 0 && py < 5) << turn << c.passThrough << ": " << x << "," << b.y;
                EXPECT_EQ(image.pixel(px, py), black) << turn << c.passThrough << ": " << px << "," << py;
            }
        }
        EXPECT_NEAR(burned, 11.0, 1e-3) << turn << c.passThrough;
    }
}

TEST(RasterScannerBitmapTest, RampFallsOffTowardWhite)
{
    // Ten white columns, then twenty black ones; ramp of 10 pixels (1 mm at
    // 0.1 mm).
    QImage image(30, 3, QImage::Format_MonoLSB);
    image.fill(0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            image.scanLine(y)[x >> 3] |= uchar(1u << (x & 7));
    auto layer = ImageLayer(ImageMode::Threshold, 0.1f);
    auto bitmap = Place(Filled(30, 3, 0), 0, 0, 3, 0.3f, layer.get());
    RasterScanner scanner;
    scanner.interval = 0.1f;
    scanner.lineCount = 3;
    scanner.crossings.assign(3, {});
    scanner.RampBitmap(image, bitmap.get(), 10);

    // Crossings come in pairs per run of equal grey; x = pixel x 0.1 - 1.5.
    const std::vector<ScanCrossing>& line = scanner.crossings[1];
    ASSERT_EQ(line.size() % 2, 0u);
    std::vector<int> greyAt(30, 255);
    for (size_t k = 0; k + 1 < line.size(); k += 2) {
        const int a = int(std::lround((line[k].x + 1.5f) / 0.1f));
        const int b = int(std::lround((line[k + 1].x + 1.5f) / 0.1f));
        const int grey = int(std::lround(254.0 - line[k].value / 0.003937008));
        for (int x = a; x < b; ++x)
            greyAt[size_t(x)] = grey;
    }
    for (int x = 0; x < 30; ++x) {
        // Distance to the nearest white column (9).
        const int d = x - 9;
        int expected = 255;
        if (d >= 1)
            expected = d < 10 ? int(std::lround((10.0 - d) / 10.0 * 254.0)) : 0;
        EXPECT_EQ(greyAt[size_t(x)], expected) << x;
    }
    EXPECT_EQ(greyAt[10], 229);
}

TEST(RasterScannerBitmapTest, DistanceToClearPixel)
{
    QImage image(20, 20, QImage::Format_MonoLSB);
    image.fill(0);
    image.scanLine(4)[0] |= 1u << 3;   // the one white pixel, at (3, 4)
    const struct { int x, y, radius, distance; } cases[] = {
        {3, 5, 1, 1},     // a radius of 1 or less is the answer
        {3, 5, 10, 1},
        {6, 8, 10, 5},    // (3, 4) away: 5
        {4, 5, 10, 1},    // diagonal neighbour: sqrt(2) + 0.45 truncated
        {15, 15, 10, 10}, // nothing within reach
        {13, 4, 10, 10},  // exactly the radius away counts as none
    };
    for (const auto& c : cases)
        EXPECT_EQ(DistanceToClearPixel(image, c.x, c.y, c.radius), c.distance) << c.x << "," << c.y;
}

TEST(RasterScannerBitmapTest, GreyPixelsBurnAtTheirLevelAsRunsOrDots)
{
    // Columns black, 254 and white; white stays unburned (no minimum power).
    QImage image(3, 2, QImage::Format_ARGB32);
    const int greys[3] = {0, 254, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(greys[x], greys[x], greys[x]));
    for (int mode : {int(ImageMode::Grayscale), int(ImageMode::DotMode)}) {
        auto layer = ImageLayer(mode, 1.0f);
        layer->GetSubLayer().minPower = 0.0f;
        auto bitmap = Place(image, 0, 0, 3, 2, layer.get());
        bitmap->powerScale = 0.8f;
        RasterScanner scanner;
        ASSERT_TRUE(ScanOne(scanner, bitmap.get(), 1.0f)) << mode;
        const PathShape& path = *scanner.outputPath;
        std::vector<float> values;
        int dots = 0;
        for (const PathPrim& p : path.prims) {
            values.push_back(path.verts[p.p0].c0x);
            dots += p.p0 == p.p1;
        }
        // Per row: black at the full power scale, 254 at factor 0.
        const std::vector<float> expected = {0.8f, 0.0f, 0.8f, 0.0f};
        ASSERT_EQ(values.size(), expected.size()) << mode;
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_NEAR(values[k], expected[k], 1e-6) << mode << " " << k;
        EXPECT_EQ(dots, mode == ImageMode::DotMode ? 4 : 0);
    }
}
