#include "canvasframe.h"

namespace {

using CanvasPaint = CanvasFrameTest;

TEST_F(CanvasPaint, BedAtStartZoom)
{
    const QImage img = Frame();
    ASSERT_EQ(img.size(), QSize(800, 600));
    // The origin square, pointing into the work area from world (0, 0).
    EXPECT_EQ(img.pixel(11, 591), qRgb(192, 0, 0));
    // Outside the work area: plain background.
    EXPECT_EQ(img.pixel(400, 2), Grey(248));
    // The major line at world x = 200 mm (widget x 400) in the grid shade,
    // and no minor lines at 19.6 pixels per grid step.
    EXPECT_TRUE(img.pixel(400, 250) == Grey(224) || img.pixel(399, 250) == Grey(224));
    EXPECT_EQ(img.pixel(33, 250), Grey(248));
    // Edge labels every 40 mm (78.4 pixels): ink on top and left at the
    // label "40" and none on the top edge halfway between two labels.
    EXPECT_TRUE(HasInk(img, QRect(78, 4, 18, 12), Grey(248)));
    EXPECT_TRUE(HasInk(img, QRect(4, 594 - 79 - 6, 20, 12), Grey(248)));
    EXPECT_FALSE(HasInk(img, QRect(115, 4, 16, 1), Grey(248)));

    img.save(QDir::current().filePath(QStringLiteral("canvas.png")));
}

TEST_F(CanvasPaint, DarkBackgroundAndGridShade)
{
    prefs().DarkBackground = true;
    const QImage img = Frame();
    EXPECT_EQ(canvas->BackgroundGrey(), 72);
    EXPECT_EQ(img.pixel(400, 2), Grey(72));
    // Shade 224 on dark: 72 + (448 - 496) / 3 = 56.
    EXPECT_TRUE(img.pixel(400, 250) == Grey(56) || img.pixel(399, 250) == Grey(56));
}

TEST_F(CanvasPaint, MinorLinesAppearAbove60PixelsPerStep)
{
    canvas->ZoomBy(5.0f);  // 9.8 pixels per mm, 98 per grid step
    const QImage img = Frame();
    // A minor line at world x = 201 mm: (201 - 200) * 9.8 + 400.
    const QRgb a = img.pixel(409, 250);
    const QRgb b = img.pixel(410, 250);
    EXPECT_TRUE(a != Grey(248) || b != Grey(248));
}

TEST_F(CanvasPaint, GridShade255WithoutCentreCrossDrawsNoGrid)
{
    prefs().SetGridShade(255);
    const QImage img = Frame();
    EXPECT_EQ(img.pixel(400, 250), Grey(248));
    EXPECT_EQ(img.pixel(399, 250), Grey(248));
}

TEST_F(CanvasPaint, FineGridIsThinnedToTwoPixels)
{
    state.workArea.width = 1000.0f;
    state.workArea.height = 1000.0f;
    prefs().SetGridSpacing(0.05f);
    canvas->ZoomToRect(QPointF(0, 0), QPointF(1000, 1000));
    Frame();
    EXPECT_GE(canvas->DrawnGridStep() * EditWindow::PixelsPerWorld(), 2.0f);
    EXPECT_LT(canvas->DrawnGridStep() * EditWindow::PixelsPerWorld(), 4.0f);
}

TEST_F(CanvasPaint, MirroredOriginSquarePointsIntoTheArea)
{
    prefs().MirrorX = true;
    const QImage img = Frame();
    // World (0, 0) now sits at the lower right corner.
    const QPointF o = canvas->WorldToWidget(QPointF(0, 0));
    EXPECT_NEAR(o.x(), 792, 1e-3);
    EXPECT_EQ(img.pixel(788, 591), qRgb(192, 0, 0));
}

}  // namespace

#include "gcode/protocol.h"

namespace {

// A protocol that only answers that it drives a galvo head.
class GalvoProtocol : public Protocol
{
public:
    bool IsGalvo() override { return true; }
    void ConfigureConnection(Connection*) override {}
    bool Start() override { return false; }
    QString GetName() override { return QStringLiteral("Galvo"); }
    bool QueryPosition(float&, float&, float&, float&) override { return false; }
    bool JogX(float, float, float, bool) override { return false; }
    bool JogY(float, float, float, bool) override { return false; }
    bool JogZ(float, float, float, bool) override { return false; }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override { return false; }
    int StartJob(const QByteArray&, bool, bool) override { return 0; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }
};

TEST_F(CanvasPaint, GalvoHidesTheOriginSquareButKeepsTheAxisLetters)
{
    const QImage plain = Frame();
    state.protocol = Owned<Protocol>(new GalvoProtocol, [](Protocol* p) { delete p; });
    const QImage galvo = Frame();
    EXPECT_NE(galvo.pixel(11, 591), qRgb(192, 0, 0));
    // "Y" sits above the origin: (8 - 2 - 5, 594 + 3 - 28) is its baseline.
    EXPECT_TRUE(HasInk(galvo, QRect(0, 556, 10, 12), Grey(248)));
    EXPECT_EQ(galvo.copy(0, 550, 10, 18), plain.copy(0, 550, 10, 18));
    state.protocol.reset();
}

}  // namespace
