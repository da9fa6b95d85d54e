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

#include "controller/protocol.h"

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

#include "document/bitmapshape.h"

namespace {

bool Reddish(QRgb c) { return qRed(c) > qGreen(c) + 40 && qRed(c) > qBlue(c) + 40; }
bool Greenish(QRgb c) { return qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40; }

TEST_F(CanvasPaint, LaserHeadAndJobOriginMarkers)
{
    prefs().Antialiasing = false;
    canvas->SetShowLaserPosition(true);
    canvas->SetLaserPosition(103.0f, 103.0f);  // widget (209.9, 392.1), clear of grid lines
    struct Case {
        const char* name;
        bool galvo;
        int cutOrigin;
        bool bounds;      // the main window reports output bounds (100, 100, 50, 50)
        QPoint origin;    // where the job origin square shows
    };
    const Case cases[] = {
        {"absolute coordinates: the world origin", false, 2, false, QPoint(5, 597)},
        // Right and top by default: the work area's corner (400, 300)...
        {"nothing to output: the work area's anchor", false, 0, false, QPoint(790, 4)},
        // ... or that of the output bounds, (150, 150).
        {"the output's anchor", false, 0, true, QPoint(300, 302)},
        {"galvo: neither marker", true, 0, false, QPoint(790, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditWindow::HostQueries host;
        host.cutOrigin = [&c] { return c.cutOrigin; };
        if (c.bounds)
            host.outputBounds = [](Rect2& r) {
                r = Rect2(100, 100, 50, 50);
                return true;
            };
        canvas->SetHostQueries(host);
        if (c.galvo)
            state.protocol = Owned<Protocol>(new GalvoProtocol, [](Protocol* p) { delete p; });
        const QImage img = Frame();
        EXPECT_EQ(Reddish(img.pixel(210, 391)), !c.galvo);
        // A tick 6 to 12 pixels above the head, nothing beyond.
        EXPECT_EQ(HasInk(img, QRect(208, 381, 4, 4), Grey(248)), !c.galvo);
        EXPECT_FALSE(HasInk(img, QRect(208, 375, 4, 3), Grey(248)));
        EXPECT_EQ(Greenish(img.pixel(c.origin)), !c.galvo);
        state.protocol.reset();
    }
    // Without a main window to ask there is no job to mark.
    canvas->SetHostQueries({});
    EXPECT_FALSE(Greenish(Frame().pixel(790, 4)));
}

TEST_F(CanvasPaint, CrossHairFollowsTheCursorWhenAsked)
{
    prefs().Antialiasing = false;
    canvas->TrackCursor(QPoint(300, 205), Qt::ControlModifier);
    const QRect row(500, 204, 60, 3);
    EXPECT_EQ(CountColour(Frame(), row, Grey(128)), 0);
    prefs().ShowFullSpanCursor = true;
    canvas->TrackCursor(QPoint(300, 205), Qt::ControlModifier);
    const int dashes = CountColour(Frame(), row, Grey(128));
    // (3, 3) dashes: half of the 60 pixels.
    EXPECT_GE(dashes, 25);
    EXPECT_LE(dashes, 35);
    EXPECT_GE(CountColour(frame, QRect(299, 450, 3, 60), Grey(128)), 25);
}

TEST_F(CanvasPaint, CameraOverlayUnderOrOverTheGrid)
{
    auto overlay = std::make_unique<BitmapShape>(50.0f, 50.0f);
    QImage black(32, 32, QImage::Format_Grayscale8);
    black.fill(0);
    ASSERT_TRUE(overlay->SetImage(black, false, false, true));  // centred at (200, 150)
    canvas->SetCameraOverlay(std::move(overlay));
    struct Case {
        float opacity;
        int plain;     // grey at (205, 155), away from the grid lines
        int gridLine;  // grey on the line world x = 210
    };
    // Opaque: under a grid of alpha 32 (224 x 32 / 255); half: over the grid.
    const Case cases[] = {{1.0f, 0, 28}, {0.5f, 124, 112}, {0.0f, 248, 224}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        canvas->SetCameraOverlayOpacity(c.opacity);
        const QImage img = Frame();
        const QPoint p = canvas->WorldToWidget(QPointF(205, 155)).toPoint();
        EXPECT_NEAR(qGreen(img.pixel(p)), c.plain, 2);
        const int x = int(canvas->WorldToWidget(QPointF(210, 0)).x());
        const int line = std::min(qGreen(img.pixel(x, p.y())), qGreen(img.pixel(x + 1, p.y())));
        if (c.opacity == 1.0f)
            EXPECT_NEAR(std::max(qGreen(img.pixel(x, p.y())), qGreen(img.pixel(x + 1, p.y()))), c.gridLine, 2);
        else
            EXPECT_NEAR(line, c.gridLine, 2);
    }
    canvas->ClearCameraOverlay();
    canvas->SetCameraOverlayOpacity(1.0f);
    EXPECT_EQ(qGreen(Frame().pixel(canvas->WorldToWidget(QPointF(205, 155)).toPoint())), 248);
}

}  // namespace
