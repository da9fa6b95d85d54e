/*
 * Tests how ShapeRasterizer lays document millimetres onto a pixel grid and what it then draws.
 * The first tests call SetupArea alone and read back sizes and transforms; the later ones build
 * small paths by hand, render them with RenderBitmap and look at single pixels, or have
 * ImageMagick compare the whole picture with a stored one. The shapes hold plain pointers to their
 * layers, so a test keeps both alive until it has rendered. Mirroring and tolerance come from the
 * preferences in the fixture's AppState.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/shaperasterizer.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

// GoogleTest builds a new fixture for each test, so a mirror flag or tolerance set in one does not
// reach the next.
struct WithPreferences : ::testing::Test
{
    AppState state;
    WithPreferences() { state.preferences = MakeOwned<Preferences>(); }
};

} // namespace

TEST_F(WithPreferences, SetupAreaPlacesTheRectangleInMachineOrientation)
{
    // Where the rectangle's minimum corner (smallest x and y) lands.
    const struct { bool mirrorX; bool mirrorY; QPointF minCorner; } cases[] = {
        {false, false, {0, 1000}},
        {false, true, {0, 0}},
        {true, false, {1000, 1000}},
        {true, true, {1000, 0}},
    };
    // At 254 DPI a millimetre has 10 pixels, so 100 mm give 1000. Image rows count downwards,
    // which is why the minimum corner lands at row 1000 without mirroring and at row 0 with
    // MirrorY.
    for (const auto& c : cases) {
        state.preferences->MirrorX = c.mirrorX;
        state.preferences->MirrorY = c.mirrorY;
        ShapeRasterizer r;
        r.DPI = 254;
        r.SetupArea(Rect2(20, 30, 100, 100));
        EXPECT_EQ(r.pixelWidth, 1000.0f);
        EXPECT_EQ(r.pixelHeight, 1000.0f);
        const QPointF p = r.documentToPixel.map(QPointF(20, 30));
        EXPECT_NEAR(p.x(), c.minCorner.x(), 1e-3) << c.mirrorX << c.mirrorY;
        EXPECT_NEAR(p.y(), c.minCorner.y(), 1e-3) << c.mirrorX << c.mirrorY;
        // The centre, (20 + 50, 30 + 50), stays at pixel (500, 500) whichever way the axes run, so
        // a wrong offset would show here.
        const QPointF centre = r.documentToPixel.map(QPointF(70, 80));
        EXPECT_NEAR(centre.x(), 500, 1e-3);
        EXPECT_NEAR(centre.y(), 500, 1e-3);
        const QPointF back = r.pixelToDocument.map(p);
        EXPECT_NEAR(back.x(), 20, 1e-4);
        EXPECT_NEAR(back.y(), 30, 1e-4);
        EXPECT_NEAR(r.pixelAreaDocument.x, 20, 1e-4);
        EXPECT_NEAR(r.pixelAreaDocument.w, 100, 1e-4);
        EXPECT_EQ(r.pixelRect, Rect2(0, 0, 1000, 1000));
    }
}

TEST_F(WithPreferences, SetupAreaRoundsUpAndCoversTheRectangle)
{
    state.preferences->DisplayTolerance = 0.5f;
    ShapeRasterizer r;
    r.DPI = 254;
    r.SetupArea(Rect2(0, 0, 10.05f, 4.0f));
    // 10.05 mm are 100.5 pixels and go up to 101, while 4 mm must stay at 40 and not gain a row
    // from rounding noise. Of the ratios 101 / 10.05 and 40 / 4 the smaller is 10, so the 101
    // pixels span 10.1 mm.
    EXPECT_EQ(r.pixelWidth, 101.0f);
    EXPECT_EQ(r.pixelHeight, 40.0f);
    EXPECT_FLOAT_EQ(r.squaredTolerance, 0.25f);
    // One scale for both axes, the smaller ratio: the picture covers at
    // least the rectangle.
    EXPECT_TRUE(r.pixelAreaDocument.ContainsRectWithMargin(Rect2(0, 0, 10.05f, 4.0f), 1e-4f));
    EXPECT_NEAR(r.documentToPixel.m11(), -r.documentToPixel.m22(), 1e-9);
}

namespace {

// The corners run counterclockwise with y up, and the modulo joins the last one back to the first.
// With h = 0 the vertices coincide in pairs and the path is a line traced there and back.
std::unique_ptr<PathShape> Rectangle(float x, float y, float w, float h, CutSetting* layer)
{
    auto path = std::make_unique<PathShape>();
    path->AddVertex(PathVertex::Line(x, y));
    path->AddVertex(PathVertex::Line(x + w, y));
    path->AddVertex(PathVertex::Line(x + w, y + h));
    path->AddVertex(PathVertex::Line(x, y + h));
    for (int i = 0; i < 4; ++i)
        path->AddPrim(PathPrim::LineType, i, (i + 1) % 4);
    path->layer = layer;
    path->Invalidate();
    return path;
}

// A circle of four cubic quarter arcs.
std::unique_ptr<PathShape> Circle(float cx, float cy, float r, CutSetting* layer)
{
    const float k = 0.5522847f * r;
    auto path = std::make_unique<PathShape>();
    const float pts[4][2] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
    // Each tangent is the point's direction from the centre turned a quarter counterclockwise, the
    // way the arcs run. C0 lies ahead of the point and C1 behind it: for radius 4 around (16, 5)
    // the first point (20, 5) gets C0 (20, 7.21) and C1 (20, 2.79).
    const float tangent[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        PathVertex v = PathVertex::Line(pts[i][0], pts[i][1]);
        v.SetC0(Point2(pts[i][0] + k * tangent[i][0], pts[i][1] + k * tangent[i][1]));
        v.SetC1(Point2(pts[i][0] - k * tangent[i][0], pts[i][1] - k * tangent[i][1]));
        path->AddVertex(v);
    }
    for (int i = 0; i < 4; ++i)
        path->AddPrim(PathPrim::BezierType, i, (i + 1) % 4);
    path->layer = layer;
    path->Invalidate();
    return path;
}

std::unique_ptr<CutSetting> Layer(int index, int type)
{
    auto cut = std::make_unique<CutSetting>();
    cut->subLayers[0].type = type;
    cut->GetLayerEntry()->index = index;
    return cut;
}

// Premultiplied or not, a pixel has the same alpha, so this holds for either kind of image format.
int Alpha(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

TEST_F(WithPreferences, RenderBitmapSizesAndFormats)
{
    struct Case {
        float w, h;
        int dpi;
        int pixelsW, pixelsH;
        QImage::Format format;
    };
    const Case cases[] = {
        {100, 100, 254, 1000, 1000, QImage::Format_ARGB32_Premultiplied},
        {40.96f, 40.96f, 2540, 4096, 4096, QImage::Format_ARGB32_Premultiplied},
        {41, 41, 2540, 4100, 4100, QImage::Format_ARGB4444_Premultiplied},
        // A line along an axis still gets one pixel across.
        {10, 0, 254, 100, 1, QImage::Format_ARGB32_Premultiplied},
    };
    auto cut = Layer(0, CutType::Line);
    // 2540 DPI is 100 pixels per millimetre: 40.96 mm give 4096 pixels and keep 32 bits each, 41
    // mm give 4100 and take the 16-bit format.
    for (const Case& c : cases) {
        auto shape = Rectangle(5, 5, c.w, c.h, cut.get());
        ShapeRasterizer r;
        r.DPI = c.dpi;
        const QImage image = r.RenderBitmap({shape.get()});
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), c.pixelsW);
        EXPECT_EQ(image.height(), c.pixelsH);
        EXPECT_EQ(image.format(), c.format);
        // The image carries its resolution in dots per metre, cut to a whole number: 254 DPI
        // becomes 10000.
        EXPECT_EQ(image.dotsPerMeterX(), int(c.dpi * 39.37008));
        // The bounds stay those of the shapes: the flat rectangle keeps height 0 here although its
        // image has one row.
        EXPECT_EQ(r.documentBounds, Rect2(5, 5, c.w, c.h));
    }
}

TEST_F(WithPreferences, RenderModesFollowTheLayers)
{
    auto line = Layer(1, CutType::Line);
    auto fill = Layer(2, CutType::Fill);
    auto outer = Rectangle(0, 0, 20, 20, line.get());
    auto inner = Rectangle(5, 5, 10, 10, line.get());
    auto free = Rectangle(30, 0, 10, 10, nullptr);
    // Pixel (x, y) of document point (x, y) mm at 10 px/mm, y up.
    auto at = [](const QImage& img, float x, float y) { return Alpha(img, int(x * 10), img.height() - 1 - int(y * 10)); };

    struct Case {
        const char* what;
        int mode;
        CutSetting* innerLayer;
        int centre;   // alpha in the inner square
        int ring;     // alpha between the squares
        int freeEdge; // alpha on the unlayered square's edge
    };
    // Shapes of one layer are filled together, so the inner square cuts a hole in the outer one;
    // on two layers each is filled by itself and the centre is solid. The square without a layer
    // shows up only in Outlines mode.
    const Case cases[] = {
        {"outlines", ShapeRasterizer::Outlines, line.get(), 0, 0, 255},
        {"fill all cancels the overlap", ShapeRasterizer::FillAll, line.get(), 0, 255, 0},
        {"use cut settings outlines a line layer", ShapeRasterizer::UseCutSettings, line.get(), 0, 0, 0},
        {"two layers both fill", ShapeRasterizer::FillAll, fill.get(), 255, 255, 0},
        {"a fill layer fills", ShapeRasterizer::UseCutSettings, fill.get(), 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inner->layer = c.innerLayer;
        ShapeRasterizer r;
        r.RenderMode = c.mode;
        const QImage image = r.RenderBitmap({outer.get(), inner.get(), free.get()});
        // The DPI is left at its default. 40 mm across giving 400 pixels confirms the 10 pixels
        // per millimetre that the lookups below count on.
        ASSERT_EQ(image.width(), 400);
        EXPECT_EQ(at(image, 10, 10), c.centre);
        EXPECT_EQ(at(image, 2.5f, 10), c.ring);
        // The unlayered square's left edge, one pixel wide on a pixel border.
        const QRgb edge = qUnpremultiply(image.pixel(300, 100));
        // Only presence is compared, since a line lying across a pixel border may cover its pixels
        // in part and have an alpha below 255.
        EXPECT_EQ(qAlpha(edge) > 0, c.freeEdge > 0);
        if (c.freeEdge) {
            // qRgb sets full alpha on both sides, so that the colour alone is compared.
            EXPECT_EQ(qRgb(qRed(edge), qGreen(edge), qBlue(edge)), qRgb(255, 255, 0))
                << "a shape without a layer is drawn yellow";
        }
    }
}

TEST_F(WithPreferences, FilledRenderMatchesImageMagick)
{
    // The same shapes as data/fill.svg, which rsvg-convert rendered to
    // data/fill.png: a 6 x 10 mm rectangle and a circle of radius 4 mm, on a
    // line layer so that Fill All draws them without outlines.
    auto cut = Layer(0, CutType::Line);
    auto rect = Rectangle(0, 0, 6, 10, cut.get());
    auto circle = Circle(16, 5, 4, cut.get());
    ShapeRasterizer r;
    r.RenderMode = ShapeRasterizer::FillAll;
    const QImage image = r.RenderBitmap({rect.get(), circle.get()});
    // The rectangle starts at x = 0 and the circle ends at 16 + 4 = 20, and the rectangle is 10
    // high: 20 x 10 mm at 10 pixels each.
    ASSERT_EQ(image.size(), QSize(200, 100));
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.png"));
    ASSERT_TRUE(image.save(ours));
    // The temporary folder goes away with the test. The variable names a file for a copy that
    // stays, written before the comparison can fail.
    if (qEnvironmentVariableIsSet("KX_KEEP_RENDER"))
        image.save(qEnvironmentVariable("KX_KEEP_RENDER"));
    QProcess compare;
    // AE counts the pixels that differ by more than the fuzz, which lets small differences in edge
    // smoothing pass; null: discards the difference picture.
    compare.start(QStringLiteral("compare"),
                  {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"), QStringLiteral("25%"),
                   QStringLiteral(KX_TEST_DATA_DIR "/fill.png"), ours, QStringLiteral("null:")});
    ASSERT_TRUE(compare.waitForStarted(-1)) << "ImageMagick's compare is needed (scripts/setup)";
    // The exit code is not looked at, because compare also ends with a non-zero one when the
    // pictures merely differ.
    compare.waitForFinished(-1);
    // compare prints the count of differing pixels on standard error.
    bool ok = false;
    // An error message in place of a number leaves ok false, so a missing reference picture fails
    // the test and is not read as 0 differences.
    const double differing = QString::fromLatin1(compare.readAllStandardError()).trimmed().toDouble(&ok);
    ASSERT_TRUE(ok);
    EXPECT_LE(differing, 20.0) << "only a few edge pixels may differ";
}
