/*
 * Scans small synthetic bitmaps into a path of burns and checks where, in what order and how
 * strongly they burn. The usual route is a bitmap placed on a layer, a call to Scan, then Burns
 * and ValueAt turning outputPath back into a value at a point, so the checks do not depend on how
 * runs are cut into prims. Further tests read the vertices directly for line order, shift and
 * overscan, call the two span helpers on plain number lists, and compare the target images of two
 * scanners that differ in a single switch.
 */
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "bitmaptestsupport.h"
#include "document/pathshape.h"
#include "bitmap/imagemode.h"
#include "planning/imagescanner.h"

using bitmaptest::Filled;
using bitmaptest::ImageLayer;
using bitmaptest::Place;

namespace {

struct Burn {
    float x0, x1, y, value;
    bool startFlag;
};

// The burn prims of a scan path, each from its left to its right end, in
// the order written.
std::vector<Burn> Burns(const PathShape& path)
{
    std::vector<Burn> out;
    for (const PathPrim& p : path.prims) {
        // A prim whose two ends are the same vertex covers no length. Kept, it would add an empty
        // run and make a scan that burns nothing look as if it had burns.
        if (p.p0 == p.p1)
            continue;
        const PathVertex& a = path.verts[p.p0];
        const PathVertex& b = path.verts[p.p1];
        // Sorting the two x values makes lines scanned right to left comparable with the others.
        // The value and the flag come from p0, the vertex where the run starts, whichever side
        // that is.
        out.push_back({std::min(a.x, b.x), std::max(a.x, b.x), a.y, a.c0x, a.sm != 0});
    }
    return out;
}

// The value burned at x along the line nearest y; -1 where nothing burns.
float ValueAt(const std::vector<Burn>& burns, float x, float y)
{
    // Runs are half open: where one ends at x = 5 and the next starts there, 5 belongs to the
    // next. With overlapping runs the first one written wins.
    for (const Burn& b : burns)
        if (std::abs(b.y - y) < 0.01f && x >= b.x0 && x < b.x1)
            return b.value;
    return -1.0f;
}

std::vector<float> LineYs(const PathShape& path)
{
    std::vector<float> ys;
    // Only neighbouring repeats are dropped, so the scan order is kept and a y that came back
    // later would be listed again.
    for (const PathVertex& v : path.verts)
        if (ys.empty() || ys.back() != v.y)
            ys.push_back(v.y);
    return ys;
}

} // namespace

TEST(ImageScannerTest, LaterBitmapHidesEarlier)
{
    auto layer = ImageLayer(ImageMode::Threshold);
    // Both black; the second one's left quarter is transparent.
    auto under = Place(Filled(100, 20, 0), 0, 0, 10, 2, layer.get());
    // The different power scales show up as burn values, which is how the samples below tell which
    // of two equally black bitmaps burned.
    under->powerScale = 0.5f;
    QImage top = Filled(100, 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 25; ++x)
            top.setPixel(x, y, qRgba(0, 0, 0, 0));
    auto over = Place(top, 5, 0.5f, 10, 1, layer.get());
    over->powerScale = 1.0f;

    ImageScanner scanner;
    ASSERT_TRUE(scanner.Scan({under.get(), over.get()}, 0.0f, false, 0.1f, 0.0f, false));
    ASSERT_TRUE(scanner.outputPath);
    const std::vector<Burn> burns = Burns(*scanner.outputPath);
    // Samples across both bitmaps: where the later one is opaque it alone
    // burns; elsewhere the earlier one shows.
    for (float y : {0.299f, 1.099f, 1.799f}) {
        const bool overRow = y > 0.5f && y < 1.5f;
        // Samples fall in the middle of the 0.1 mm pixels, so rounding in the running sum cannot
        // push one over a run's edge.
        for (float x = 0.05f; x < 15.0f; x += 0.1f) {
            float expected = -1.0f;
            // The later bitmap starts at 5 and its clear quarter is 2.5 mm wide, so it burns from
            // 7.5. At x = 6 the earlier one shows through with 0.5; at x = 12 outside these rows
            // nothing burns.
            if (overRow && x >= 7.5f)
                expected = 1.0f;
            else if (x < 10.0f)
                expected = 0.5f;
            EXPECT_EQ(ValueAt(burns, x, y), expected) << x << "," << y;
        }
    }
    // The order of the list decides, not the order of the calls.
    ImageScanner reversed;
    // Now the half-power bitmap comes later: at 8.05 it covers the other, while at 12.05, past its
    // right edge at 10, the full-power one still burns.
    ASSERT_TRUE(reversed.Scan({over.get(), under.get()}, 0.0f, false, 0.1f, 0.0f, false));
    EXPECT_EQ(ValueAt(Burns(*reversed.outputPath), 12.05f, 1.099f), 1.0f);
    EXPECT_EQ(ValueAt(Burns(*reversed.outputPath), 8.05f, 1.099f), 0.5f);
}

TEST(ImageScannerTest, LinesSitBelowThePitchGridInScanOrder)
{
    auto layer = ImageLayer(ImageMode::Threshold, 0.25f);
    auto bitmap = Place(Filled(8, 8, 0), 1.0f, 1.0f, 2.0f, 2.0f, layer.get());
    // A turn by 180 degrees and yFlag each reverse the line order, so together they cancel out.
    const struct { float angle; bool yFlag; bool increasing; } cases[] = {
        {0.0f, false, true},
        {180.0f, false, false},
        {180.0f, true, true},
        {0.0f, true, false},
    };
    for (const auto& c : cases) {
        ImageScanner scanner;
        ASSERT_TRUE(scanner.Scan({bitmap.get()}, c.angle, c.yFlag, 0.25f, 0.0f, false));
        const std::vector<float> ys = LineYs(*scanner.outputPath);
        ASSERT_EQ(ys.size(), 8u) << c.angle << c.yFlag;
        for (float y : ys) {
            // Adding the 1/1024 back must give a whole number of pitches: 1.25 - 1/1024 returns to
            // 1.25, which is 5 times 0.25.
            const double grid = (double(y) + 1.0 / 1024.0) / 0.25;
            EXPECT_NEAR(grid, std::round(grid), 1e-5) << y;
        }
        EXPECT_EQ(ys.front() < ys.back(), c.increasing) << c.angle << " " << c.yFlag;
        EXPECT_EQ(scanner.outputPath->scanAngle, c.angle);
        EXPECT_TRUE(scanner.outputPath->HasOutputFlag(PathShape::IsRasterOutput));
    }
}

TEST(ImageScannerTest, GreyModesBurnTheirLevelsAndSkipWhite)
{
    // Columns of grey 0, 127, 254 and 255 (white).
    QImage image(4, 2, QImage::Format_ARGB32);
    const int greys[4] = {0, 127, 254, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, qRgb(greys[x], greys[x], greys[x]));
    auto layer = ImageLayer(ImageMode::Grayscale, 1.0f);
    // With a minimum power above zero, white becomes a burn of value 0 instead of a gap. ValueAt
    // keeps the two apart, since a gap reads -1.
    const struct { bool laser1; float minPower; bool whiteBurns; } cases[] = {
        {true, 0.0f, false},
        {true, 10.0f, true},
    };
    for (const auto& c : cases) {
        layer->GetSubLayer().enableLaser1 = c.laser1;
        layer->GetSubLayer().minPower = c.minPower;
        auto bitmap = Place(image, 0, 0, 4, 2, layer.get());
        ImageScanner scanner;
        ASSERT_TRUE(scanner.Scan({bitmap.get()}, 0.0f, false, 1.0f, 0.0f, false));
        const std::vector<Burn> burns = Burns(*scanner.outputPath);
        EXPECT_FLOAT_EQ(ValueAt(burns, 0.5f, 0.999f), 1.0f);
        // The level falls linearly from 1 at black to 0 at grey 254: (254 - 127) / 254 = 0.5.
        EXPECT_NEAR(ValueAt(burns, 1.5f, 0.999f), 127.0 / 254.0, 1e-5);
        EXPECT_FLOAT_EQ(ValueAt(burns, 2.5f, 0.999f), 0.0f);
        EXPECT_FLOAT_EQ(ValueAt(burns, 3.5f, 0.999f), c.whiteBurns ? 0.0f : -1.0f) << c.minPower;
    }
}

TEST(ImageScannerTest, NothingToScanAndBadPitch)
{
    ImageScanner scanner;
    EXPECT_TRUE(scanner.Scan({}, 0.0f, false, 0.1f, 0.0f, false));
    EXPECT_FALSE(scanner.outputPath);

    auto layer = ImageLayer(ImageMode::Threshold);
    auto bitmap = Place(Filled(10, 10, 0), 0, 0, 1, 1, layer.get());
    // NaN fails every ordered comparison, so a test for pitch <= 0 alone would let it through.
    for (float pitch : {0.0f, -0.1f, std::nanf("")}) {
        EXPECT_FALSE(scanner.Scan({bitmap.get()}, 0.0f, false, pitch, 0.0f, false)) << pitch;
        EXPECT_FALSE(scanner.outputPath);
        EXPECT_TRUE(scanner.lastError.contains(QStringLiteral("pitch"))) << scanner.lastError.toStdString();
    }
    // A hacktone bitmap has no mask here and burns nothing; one too large
    // for the grid is left out.
    auto hacktone = ImageLayer(ImageMode::Hacktone);
    auto dark = Place(Filled(10, 10, 0), 0, 0, 1, 1, hacktone.get());
    auto huge = Place(Filled(10, 10, 0), 0, 0, 4000, 1, layer.get());
    EXPECT_TRUE(scanner.Scan({dark.get(), huge.get()}, 0.0f, false, 0.1f, 0.0f, false));
    // Unlike the empty list above, a list whose bitmaps yield no burns still gives a path, which
    // is dereferenced here.
    EXPECT_TRUE(Burns(*scanner.outputPath).empty());
    EXPECT_EQ(scanner.targetImages.count(huge.get()), 0u);
}

TEST(ImageScannerTest, BidirectionalOutputShiftsReversesAndOverscans)
{
    auto layer = ImageLayer(ImageMode::Threshold, 1.0f);
    auto bitmap = Place(Filled(4, 3, 0), 0, 0, 4, 3, layer.get());
    ImageScanner scanner;
    scanner.lineShift = 0.1f;
    scanner.squareLineChanges = true;
    ASSERT_TRUE(scanner.Scan({bitmap.get()}, 0.0f, false, 1.0f, 2.5f, true));
    const PathShape& path = *scanner.outputPath;
    // Per line: lead-in, burn, lead-out; from the second line on a corner
    // point comes first.
    ASSERT_EQ(path.prims.Size(), 3 + 4 + 4);
    // The burn spans 0 to 4 and the overscan is 2.5. Forward lines run from 0 - 2.5 + 0.1 = -2.4
    // to 4 + 2.5 + 0.1 = 6.6, backward ones from 4 + 2.5 - 0.1 = 6.4 to 0 - 2.5 - 0.1 = -2.6. The
    // flag marks the point where each line's lead-in starts.
    const struct { int vertex; float x; bool flag; } expected[] = {
        {0, -2.4f, true}, {1, 0.1f, false}, {2, 4.1f, false}, {3, 6.6f, false},   // forward, +0.1
        {4, 6.4f, false}, {5, 6.4f, true}, {6, 3.9f, false}, {7, -0.1f, false}, {8, -2.6f, false}, // back, -0.1
        {9, -2.4f, false}, {10, -2.4f, true},
    };
    for (const auto& e : expected) {
        EXPECT_NEAR(path.verts[e.vertex].x, e.x, 1e-4) << e.vertex;
        EXPECT_EQ(path.verts[e.vertex].sm != 0, e.flag) << e.vertex;
    }
    // The corner point keeps the previous line's y.
    EXPECT_EQ(path.verts[4].y, path.verts[3].y);
    EXPECT_NE(path.verts[5].y, path.verts[4].y);
}

TEST(ImageScannerTest, CoveredSpans)
{
    using Spans = std::vector<float>;
    // Spans are flat lists of start and end pairs in rising order. Taking {1, 3, 4, 6} out of 0..7
    // leaves 0..1, 3..4 and 6..7; spans that merely touch the range take nothing away.
    const struct { Spans covered; float a, b; Spans out; } subtract[] = {
        {{}, 1, 2, {1, 2}},
        {{5, 6}, 1, 2, {1, 2}},
        {{5, 6}, 7, 8, {7, 8}},
        {{1, 3}, 2, 5, {3, 5}},
        {{1, 3, 4, 6}, 0, 7, {0, 1, 3, 4, 6, 7}},
        {{1, 3, 4, 6}, 2, 5, {3, 4}},
        {{1, 8}, 2, 5, {}},
        {{1, 2, 3, 4}, 2, 3, {2, 3}},
    };
    for (const auto& c : subtract) {
        Spans out;
        ImageScanner::SubtractCoveredSpans(c.covered, c.a, c.b, out);
        EXPECT_EQ(out, c.out) << c.a << ".." << c.b;
    }
    // Adding keeps the list sorted and joins spans that overlap or touch: 1.5..7 reaches into
    // 1..2, swallows 4..5 and touches 7..8, leaving the single span 1..8.
    const struct { Spans covered; float a, b; Spans out; } add[] = {
        {{}, 1, 2, {1, 2}},
        {{3, 4}, 1, 2, {1, 2, 3, 4}},
        {{1, 2}, 2, 3, {1, 3}},
        {{1, 2, 4, 5, 7, 8}, 1.5f, 7, {1, 8}},
        {{1, 2, 6, 7}, 3, 4, {1, 2, 3, 4, 6, 7}},
        {{3, 4}, 1, 3, {1, 4}},
    };
    for (const auto& c : add) {
        // AddCoveredSpan changes its list in place, so it works on a copy of the constant case.
        Spans covered = c.covered;
        ImageScanner::AddCoveredSpan(covered, c.a, c.b);
        EXPECT_EQ(covered, c.out) << c.a << ".." << c.b;
    }
}

TEST(ImageScannerTest, CopiedPicturesLieOnTheGridAsDrawnOnes)
{
    // Grey pictures laid pixel for pixel (1:1, and 2:1 after the area
    // reduction) are copied instead of drawn: every mode burns and masks
    // the same pixels either way. The interval of 1/8 mm keeps the scale
    // exactly 1, where the painter too lays pixel on pixel.
    auto noise = [](int w, int h) {
        QImage image(w, h, QImage::Format_Grayscale8);
        quint32 seed = 99;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Unsigned arithmetic wraps at 32 bits, so the same picture comes out on each run
                // and platform.
                seed = seed * 1664525u + 1013904223u;
                image.scanLine(y)[x] = uchar(x < 3 ? 255 : seed >> 24);
            }
        return image;
    };
    const int modes[] = {ImageMode::Stucki,  ImageMode::Threshold, ImageMode::Grayscale, ImageMode::DotMode,
                         ImageMode::Hacktone, ImageMode::Halftone, ImageMode::Ordered};
    for (const int reduction : {1, 2}) {
        for (const int mode : modes) {
            for (const bool negative : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "reduction " << reduction << " mode " << mode
                                                  << (negative ? " negative" : ""));
                auto layer = ImageLayer(mode, 0.125f);
                layer->negative = negative;
                // 6.125 mm / 0.125 = 49 and 4 mm / 0.125 = 32 target pixels, so the source has
                // exactly one or two pixels per target pixel in each direction.
                auto bitmap = Place(noise(49 * reduction, 32 * reduction), 2.0f, 3.0f, 6.125f, 4.0f, layer.get());
                ImageScanner copying;
                ImageScanner drawing;
                drawing.copyWholePixelPlacements = false;
                ASSERT_TRUE(copying.GenerateTargetImage(bitmap.get(), 0.125f));
                ASSERT_TRUE(drawing.GenerateTargetImage(bitmap.get(), 0.125f));
                const TargetImage& a = copying.targetImages.at(bitmap.get());
                const TargetImage& b = drawing.targetImages.at(bitmap.get());
                EXPECT_EQ(a.mask.size(), QSize(49, 32));
                // The two routes may store the burn image in different formats, so both are
                // converted before the pixels are compared. Mask and grey are compared as they
                // are.
                EXPECT_EQ(a.burn.convertToFormat(QImage::Format_ARGB32), b.burn.convertToFormat(QImage::Format_ARGB32));
                EXPECT_EQ(a.mask, b.mask);
                EXPECT_EQ(a.grey, b.grey);
            }
        }
    }
}
