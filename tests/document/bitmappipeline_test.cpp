/*
 * Drives the picture stages of BitmapShape, from source pixels through tone table and sharpening
 * to mask and display pixmaps, and then BitmapMaskRenderer directly. The tests write the value
 * fields of a fresh shape and call GetProcessedImage, which works because a new shape starts with
 * its stale flags set. Once a picture has been processed, a changed field shows up only after the
 * matching flag is set or a property setter is used. The fixture holds the application state that
 * shapes and renderers read, and it outlives the shapes declared in a test body.
 */
#include <QElapsedTimer>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

#include "document/bitmapmaskrenderer.h"
#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/groupshape.h"
#include "document/imagepool.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "support/testtime.h"

namespace {

// An unreadable file comes back as an empty array, so a missing fixture shows up as a failed
// LoadFromData assertion in the calling test.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Columns of grey 64, 128 and 192 (and 0 and 255 at the ends).
QImage Levels(int dpm = 10000)
{
    // Rows of a QImage are padded to 4 bytes, so a row of 5 grey pixels takes 8. Pixels therefore
    // have to be written through scanLine and not by a running index.
    QImage image(5, 3, QImage::Format_Grayscale8);
    const uchar levels[5] = {0, 64, 128, 192, 255};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.scanLine(y)[x] = levels[x];
    // 10000 dots per metre makes a pixel 0.1 mm wide, so these 5 x 3 pixels measure 0.5 x 0.3 mm.
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

QImage Flat(int w, int h, int value, int dpmX = 10000, int dpmY = 10000)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    // For an 8-bit image the integer overload of fill stores the raw pixel value, so value is the
    // grey level itself.
    image.fill(value);
    image.setDotsPerMeterX(dpmX);
    image.setDotsPerMeterY(dpmY);
    return image;
}

// Sharpening needs differences between neighbours. Every fifth pixel in both directions is raised
// from 100 to 180, which puts 64 bright dots into a 40 x 40 picture.
QImage Speckled(int w, int h)
{
    QImage image = Flat(w, h, 100);
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 5)
            image.scanLine(y)[x] = 180;
    return image;
}

struct BitmapPipeline : ::testing::Test {
    AppState state;
    BitmapPipeline()
    {
        // Shapes take their image pool from the document and their defaults from the preferences,
        // so both have to exist before a test body builds its first shape.
        state.document = MakeOwned<Document>();
        state.preferences = MakeOwned<Preferences>();
        state.workArea.width = 0.0f;
        state.workArea.height = 0.0f;
    }
    ImagePool& pool() { return state.document->imagePool; }
};

// QImage::pixel reports an opaque 255 for formats without alpha, so a result of 0 also shows that
// the mask stage produced a format with an alpha channel.
int Alpha(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

} // namespace

TEST_F(BitmapPipeline, NothingIsProcessedAtLoadAndNeutralValuesShareTheSourcePixels)
{
    BitmapShape b;
    ASSERT_TRUE(b.LoadFromData(Fixture("photo400.jpg"), false));
    EXPECT_TRUE(b.processedImage.isNull()) << "no stage runs at load";
    EXPECT_TRUE(b.fullPixmap.isNull()) << "no pixmap is drawn at load";
    const QImage processed = b.GetProcessedImage();
    // constBits compares addresses without detaching. Calling bits() on the shared image would
    // make a copy and defeat the check.
    EXPECT_EQ(processed.constBits(), b.sourceImage.constBits()) << "no table, no copy";
    EXPECT_TRUE(b.toneTable.isEmpty());
    // Zoom 1 gives the full 400 x 267 pixels. Zoom 0.1 gives an eighth with the fraction dropped:
    // 400 / 8 = 50 and 267 / 8 = 33.
    EXPECT_EQ(b.GetDisplayPixmap(1.0f).size(), QSize(400, 267));
    EXPECT_EQ(b.GetDisplayPixmap(0.1f).size(), QSize(50, 33));
}

TEST_F(BitmapPipeline, ToneValuesMapTheLevelsThroughTheTable)
{
    struct Case {
        float b, c, g;
        int out[5];
    };
    // Each row lists the expected output for the inputs 0, 64, 128, 192 and 255. A -1 marks a
    // level that is left unchecked. In the second row, lower contrast squeezes the range 0 to 255
    // into 36 to 79.
    const Case cases[] = {
        {0.1f, 0.2f, 1.2f, {-1, 81, 219, 255, -1}},
        {0.0f, -0.7f, 1.0f, {36, -1, 65, -1, 79}},
        {1.0f, 0.0f, 1.0f, {255, 255, 255, 255, 255}},
        {-1.0f, 0.0f, 1.0f, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new shape for each case starts with all stages stale, so no table or result is carried
        // over from the previous values.
        BitmapShape b;
        ASSERT_TRUE(b.SetImage(Levels(), false, false, false));
        b.brightness = c.b;
        b.contrast = c.c;
        b.gamma = c.g;
        const QImage out = b.GetProcessedImage();
        EXPECT_EQ(b.toneTable.size(), 256);
        for (int x = 0; x < 5; ++x) {
            if (c.out[x] >= 0) {
                EXPECT_EQ(out.constScanLine(2)[x], c.out[x]) << c.b << " " << c.c << " " << c.g << " column " << x;
            }
        }
        // QImage equality covers size, format and pixels but not resolution, so this detects a
        // tone stage that writes into the shared source.
        EXPECT_EQ(b.sourceImage, Levels()) << "the source stays as it was";
    }
}

TEST_F(BitmapPipeline, EnhancementRunsOnceAndReusesItsBlur)
{
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Speckled(40, 40), false, false, false));
    b.enhanceRadius = 1;
    b.enhanceAmount = 3.0f;
    EXPECT_EQ(b.GetProcessedImage(), b.sourceImage) << "radius 1: a 1 x 1 kernel sharpens nothing";

    // The picture has been processed by now, so a plain field write would leave the flags clear
    // and return the old result. The next expectation relies on the setter marking the stages for
    // a rerun.
    b.SetIntProperty(6, 3);
    const QImage sharp = b.GetProcessedImage();
    EXPECT_NE(sharp, b.sourceImage);
    // The cache key identifies the image's data, not its look. A blur computed again with equal
    // pixels would have another key, so comparing keys proves reuse.
    const qint64 blurKey = b.blurImage.cacheKey();
    ASSERT_FALSE(b.blurImage.isNull());

    // The amount changed with the blur flag clear: the tone stage runs from
    // the source again and the blur is reused, so the sharpening is not
    // applied twice.
    b.enhanceAmount = 1.0f;
    b.toneStale = true;
    const QImage weaker = b.GetProcessedImage();
    EXPECT_EQ(b.blurImage.cacheKey(), blurKey);
    b.enhanceAmount = 3.0f;
    b.toneStale = true;
    // Returning to amount 3 has to reproduce the first result exactly. Sharpening that started
    // from the previous output would build up and differ here.
    EXPECT_EQ(b.GetProcessedImage(), sharp) << "same values, same picture";
    EXPECT_NE(weaker, sharp);
}

TEST_F(BitmapPipeline, AlphaSurvivesToneAndSharpening)
{
    BitmapShape b;
    ASSERT_TRUE(b.LoadFromData(Fixture("alpha32x16.png"), false));
    // ARGB32 stores colour without multiplying it by alpha, so the grey values below can be
    // compared whatever the transparency of the pixel.
    ASSERT_EQ(b.sourceImage.format(), QImage::Format_ARGB32);
    b.brightness = 0.2f;
    b.enhanceRadius = 2;
    b.enhanceAmount = 1.0f;
    const QImage out = b.GetProcessedImage();
    for (int x = 0; x < 32; x += 7) {
        EXPECT_EQ(qAlpha(out.pixel(x, 5)), qAlpha(b.sourceImage.pixel(x, 5))) << x;
        EXPECT_EQ(qRed(out.pixel(x, 5)), qBlue(out.pixel(x, 5)));
    }
    EXPECT_GT(qBlue(out.pixel(3, 5)), qBlue(b.sourceImage.pixel(3, 5)));
}

TEST_F(BitmapPipeline, UntrustedValuesFinishWithAUsablePicture)
{
    // Each case puts one extreme value into an otherwise neutral shape. The result must arrive in
    // time, keep the 5 x 3 size and never get darker from left to right.
    struct Case {
        const char* what;
        float contrast, gamma;
        int radius;
    };
    const Case cases[] = {
        {"contrast 1.0157 (divisor 0)", 1.0157f, 1.0f, 0},
        {"contrast 1.02 (turned over)", 1.02f, 1.0f, 0},
        {"gamma NaN", 0.0f, std::nanf(""), 0},
        {"radius 1000000", 0.0f, 1.0f, 1000000},
    };
    for (const Case& c : cases) {
        BitmapShape b;
        ASSERT_TRUE(b.SetImage(Levels(), false, false, false));
        b.contrast = c.contrast;
        b.gamma = c.gamma;
        b.enhanceRadius = c.radius;
        b.enhanceAmount = 1.0f;
        QElapsedTimer timer;
        timer.start();
        const QImage out = b.GetProcessedImage();
        EXPECT_LT(timer.elapsed(), TestBound(5000)) << c.what;
        ASSERT_EQ(out.size(), QSize(5, 3)) << c.what;
        // Starts at 1 because each column is compared with its left neighbour. Equal neighbours
        // pass, so a row flattened to one grey is accepted while a reversed one is not.
        for (int x = 1; x < 5; ++x)
            EXPECT_GE(out.constScanLine(1)[x], out.constScanLine(1)[x - 1]) << c.what << " column " << x;
    }
}

TEST_F(BitmapPipeline, PooledCopiesWithEqualValuesShareOneResult)
{
    const QByteArray png = Fixture("photo400.jpg");
    BitmapShape a;
    BitmapShape b;
    ASSERT_TRUE(a.LoadFromData(png, false));
    ASSERT_TRUE(b.LoadFromData(png, false));
    // A filled hash shows that the image went into the pool, which is what lets two shapes find
    // each other's results.
    ASSERT_FALSE(a.sourceHash.isEmpty());
    for (BitmapShape* s : {&a, &b}) {
        s->brightness = 0.05f;
        s->enhanceRadius = 3;
        s->enhanceAmount = 1.0f;
    }
    const QImage pa = a.GetProcessedImage();
    const QImage pb = b.GetProcessedImage();
    // pa and pb both stay alive to the end of the test, so their buffers cannot be freed and
    // handed out again, and address comparisons stay meaningful.
    EXPECT_EQ(pa.constBits(), pb.constBits()) << "one processed picture";
    EXPECT_EQ(a.GetDisplayPixmap(1.0f).cacheKey(), b.GetDisplayPixmap(1.0f).cacheKey()) << "one set of pixmaps";
    EXPECT_EQ(a.GetDisplayPixmap(0.1f).cacheKey(), b.GetDisplayPixmap(0.1f).cacheKey());

    // Changing one value on b must give it a separate result and leave the picture that a still
    // uses untouched.
    b.SetFloatProperty(5, 10.0f);
    const QImage other = b.GetProcessedImage();
    EXPECT_NE(other.constBits(), pa.constBits()) << "other values, another picture";
    EXPECT_NE(other, pa);
}

// ---- masks ------------------------------------------------------------------

TEST_F(BitmapPipeline, MaskShowsOnlyWhatLiesInsideItsOutline)
{
    // 100 x 50 pixels at 10000 dots per metre: 10 x 5 mm about the origin.
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Flat(100, 50, 90), false, false, false));
    ASSERT_FLOAT_EQ(b.halfWidth, 5.0f);
    // The arguments are half sizes: 5 x 5 mm centred on x = 2.5 covers x from 0 to 5, the right
    // half. Column 75 lies at (75 - 50) * 0.1 = 2.5 mm, inside, and column 25 at -2.5 mm, outside.
    RectShape half(2.5f, 2.5f);
    half.SetTransform(Matrix2x3::FromTranslation(Point2(2.5f, 0.0f)));
    b.cropShape = &half;
    b.cropStale = true;
    const QImage out = b.GetProcessedImage();
    ASSERT_EQ(out.size(), QSize(100, 50)) << "the picture keeps its size";
    EXPECT_EQ(Alpha(out, 25, 25), 0);
    EXPECT_EQ(Alpha(out, 75, 25), 255);
    EXPECT_EQ(qGray(out.pixel(75, 25)), 90);
    // half is declared after b and so destroyed first. Clearing the link keeps b from holding a
    // dangling pointer when its own destructor runs.
    b.cropShape = nullptr;
}

TEST_F(BitmapPipeline, MaskEdgeCases)
{
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Flat(100, 50, 90), false, false, false));
    QImage out;

    // Two overlapping closed shapes: their overlap stays transparent.
    GroupShape pair;
    // The left square spans x from -3 to 1 and the right one from -1 to 3, so they overlap from -1
    // to 1. Column 50 lies in the overlap, column 35 (-1.5 mm) only in the left and column 65 (1.5
    // mm) only in the right.
    auto left = std::make_unique<RectShape>(2.0f, 2.0f);
    left->SetTransform(Matrix2x3::FromTranslation(Point2(-1.0f, 0.0f)));
    auto right = std::make_unique<RectShape>(2.0f, 2.0f);
    right->SetTransform(Matrix2x3::FromTranslation(Point2(1.0f, 0.0f)));
    pair.AddChild(std::move(left), false);
    pair.AddChild(std::move(right), false);
    ASSERT_TRUE(BitmapMaskRenderer(b.sourceImage, &pair, &b).Render(out, false));
    EXPECT_EQ(Alpha(out, 50, 25), 0) << "overlap";
    EXPECT_EQ(Alpha(out, 35, 25), 255);
    EXPECT_EQ(Alpha(out, 65, 25), 255);

    // Cropping gives the pixel box of the mask's bounds.
    RectShape box(1.0f, 0.5f);
    box.SetTransform(Matrix2x3::FromTranslation(Point2(-2.0f, 1.0f)));
    ASSERT_TRUE(BitmapMaskRenderer(b.sourceImage, &box, &b).Render(out, true));
    // The box is 2 x 1 mm, and at 10 pixels per millimetre that is 20 x 10 pixels.
    EXPECT_EQ(out.size(), QSize(20, 10));

    // An open path masks nothing.
    PathShape open;
    open.AddVertex(PathVertex::Line(-4, -2));
    open.AddVertex(PathVertex::Line(4, -2));
    open.AddVertex(PathVertex::Line(4, 2));
    open.AddPrim(PathPrim::LineType, 0, 1);
    open.AddPrim(PathPrim::LineType, 1, 2);
    // Render still reports success here. With no closed outline there is no inside to show, so the
    // centre comes out transparent.
    ASSERT_TRUE(BitmapMaskRenderer(b.sourceImage, &open, &b).Render(out, false));
    EXPECT_EQ(Alpha(out, 50, 25), 0);
}

TEST_F(BitmapPipeline, MaskCurvesFinishWhateverTheToleranceOrCoordinates)
{
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Flat(100, 50, 90), false, false, false));
    struct Case {
        const char* what;
        float tolerance;
        float far;
    };
    // Tolerance 0 never satisfies the flatness test; coordinates of 1e30
    // square to infinity; a curve far outside the picture is its chord.
    const Case cases[] = {{"tolerance 0", 0.0f, 3.0f}, {"huge coordinates", 1.0f, 1e30f},
                          {"far outside", 1.0f, 1e6f}};
    for (const Case& c : cases) {
        state.preferences->DisplayTolerance = c.tolerance;
        PathShape path;
        path.AddVertex(PathVertex{-3, -2, -3, c.far, -3, -2, 0});
        path.AddVertex(PathVertex{3, -2, 3, -2, 3, c.far, 0});
        path.AddPrim(PathPrim::BezierType, 0, 1);
        // The straight line back to vertex 0 closes the outline. Without it the path would count
        // as open and mask nothing.
        path.AddPrim(PathPrim::LineType, 1, 0);
        QImage out;
        QElapsedTimer timer;
        timer.start();
        BitmapMaskRenderer(b.sourceImage, &path, &b).Render(out, false);
        EXPECT_LT(timer.elapsed(), TestBound(3000)) << c.what;
    }
    BitmapMaskRenderer renderer(b.sourceImage, nullptr, &b);
    QVector<QPointF> points;
    renderer.SubdivideBezier(QPointF(0, 0), QPointF(0, 1e30), QPointF(1e30, 1e30), QPointF(1e30, 0), points, true);
    // Halving a curve down to depth d gives at most 2^d pieces, 8 for d = 3, where this limit
    // would be 16. Points at 1e30 must therefore stop at the depth limit and not at the flatness
    // test.
    EXPECT_LT(points.size(), 2 << BitmapMaskRenderer::MaxDepth);
}

TEST_F(BitmapPipeline, MaskFollowsRotatedPlacementsAndUnequalResolutions)
{
    // 300 x 150 dpi: 30 x 20 pixels are 2.54 x 3.3867 mm. The mask covers the
    // upper half of the picture in place.
    BitmapShape b;
    ASSERT_TRUE(b.LoadFromData(Fixture("d300x150.png"), false));
    ASSERT_EQ(b.sourceImage.size(), QSize(30, 20));
    ASSERT_NEAR(b.halfWidth, 1.27f, 1e-3);
    ASSERT_NEAR(b.halfHeight, 1.6933f, 1e-3);
    // The rectangle spans y from 0 to halfHeight. Row 15 lies at (15 - 10) * 0.1693 = 0.85 mm and
    // is shown, while row 5 at -0.85 mm is hidden.
    RectShape upper(b.halfWidth, b.halfHeight / 2.0f);
    upper.SetTransform(Matrix2x3::FromTranslation(Point2(0.0f, b.halfHeight / 2.0f)));
    QImage out;
    ASSERT_TRUE(BitmapMaskRenderer(b.sourceImage, &upper, &b).Render(out, false));
    EXPECT_EQ(Alpha(out, 15, 5), 0);
    EXPECT_EQ(Alpha(out, 15, 15), 255);
    // Columns near both edges catch mixed-up resolutions. Read at 150 dpi, the picture would be
    // 5.08 mm wide and the mask would reach only from about column 7.5 to 22.5.
    EXPECT_EQ(Alpha(out, 2, 15), 255);
    EXPECT_EQ(Alpha(out, 27, 15), 255);

    // A bitmap rotated a quarter turn inside a group rotated a quarter turn
    // back, masked by a rectangle placed in the group's frame.
    GroupShape group;
    auto owned = std::make_unique<BitmapShape>();
    // The move hands over ownership of the same object, so this pointer stays valid for as long as
    // group lives.
    BitmapShape* inner = owned.get();
    ASSERT_TRUE(inner->SetImage(Flat(100, 50, 90), false, false, false));
    Matrix2x3 quarter;
    quarter.Rotate(float(M_PI / 2));
    inner->SetTransform(quarter);
    group.AddChild(std::move(owned), false);
    Matrix2x3 back;
    back.Rotate(float(-M_PI / 2));
    group.SetTransform(back);
    RectShape right(2.5f, 2.5f);
    right.SetTransform(Matrix2x3::FromTranslation(Point2(2.5f, 0.0f)));
    // The two quarter turns cancel out only if the renderer applies the parent's transform as well
    // as the bitmap's own. The right half is then shown, as for an unrotated picture.
    ASSERT_TRUE(BitmapMaskRenderer(inner->sourceImage, &right, inner).Render(out, false));
    EXPECT_EQ(Alpha(out, 25, 25), 0);
    EXPECT_EQ(Alpha(out, 75, 25), 255);
}

TEST_F(BitmapPipeline, ReplaceFitReadsLowResolutionsAs72Dpi)
{
    // A 10 dots-per-metre picture is 72 dpi for sizing, and so for the fit.
    BitmapShape b;
    ASSERT_TRUE(b.SetImage(Flat(100, 50, 0, 2834, 2834), false, false, false));
    const Rect2 before = b.GetBounds();
    // Both pictures count as 100 / 2834 * 1000 = 35.3 mm wide, so the fit scale is 1. Taken
    // literally, 10 dots per metre would mean 10 m and a scale of about 0.0035.
    ASSERT_TRUE(b.ReplaceImage(Flat(100, 50, 0, 10, 10), 1.0f, 1.0f, true, false, true, false));
    EXPECT_NEAR(b.transform.m11, 1.0f, 1e-4);
    const Rect2 after = b.GetBounds();
    EXPECT_NEAR(after.w, before.w, 1e-3);
    EXPECT_NEAR(after.h, before.h, 1e-3);
}
