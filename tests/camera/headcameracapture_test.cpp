// The head-mounted camera's overlay from end to end: a recording machine
// whose head moves, the fake camera showing the bed patch under the head,
// and the camera panel joining the stills into a mosaic.
#include "camera/cameracap.h"
#include "camera/cameracontrolwidget.h"
#include "camera/cameradockhost.h"
#include "camera/fakecapturebackend.h"
#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "ui_cameracontrolwidget.h"

#include <QBuffer>
#include <QJsonArray>
#include <QPainter>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTest>
#include "fakecamerastart.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>
#include <functional>

namespace {

// The window as the panel sees it, with a machine control that sends the
// head straight to the protocol.
class HccHost : public CameraDockHost
{
public:
    std::unique_ptr<BitmapShape> overlay;
    QWidget parent;
    int overlaysSet = 0;
    BitmapShape* CameraOverlayShape() override { return overlay.get(); }
    void SetCameraOverlay(std::unique_ptr<BitmapShape> o) override
    {
        overlay = std::move(o);
        ++overlaysSet;
    }
    void SetCameraOverlayOpacity(float) override {}
    void RepaintCanvas() override {}
    void SetCaptureCameraImageEnabled(bool) override {}
    void SelectCutOrigin(int, bool) override {}
    bool CanTraceBitmap() const override { return false; }
    void TraceBitmapShape(BitmapShape*) override {}
    QAction* WindowAction(const char*) override { return nullptr; }
    bool MoveHeadTo(float x, float y) override
    {
        Protocol* p = AppState::Current()->protocol.get();
        return p && p->MoveTo(x, y, 0, 0, true);
    }
    QWidget* DialogParent() override { return &parent; }
};

// The bed: smooth colours that change over tens of millimetres, at 4 px/mm.
constexpr float kHccBedScale = 4.0f;
constexpr float kHccWidth = 150.0f;
constexpr float kHccHeight = 100.0f;

QImage HccBed()
{
    QImage bed(int(kHccWidth * kHccBedScale), int(kHccHeight * kHccBedScale), QImage::Format_RGB32);
    for (int r = 0; r < bed.height(); ++r) {
        const double y = kHccHeight - (r + 0.5) / kHccBedScale;  // row 0 is the rear
        for (int c = 0; c < bed.width(); ++c) {
            const double x = (c + 0.5) / kHccBedScale;
            bed.setPixel(c, r, qRgb(int(127 + 100 * std::sin(x / 9.0)), int(127 + 100 * std::cos(y / 7.0)),
                                    int(127 + 80 * std::sin((x + y) / 13.0))));
        }
    }
    return bed;
}

// The camera: 80 x 60 pixels at 2 px/mm, looking at the head position less
// the offset, turned by `turn` degrees.
struct HccCamera
{
    QImage bed = HccBed();
    int w = 80;
    int h = 60;
    float scale = 2.0f;
    float offX = 3.0f;
    float offY = -2.0f;
    double turn = 0.0;

    QImage Picture(float headX, float headY) const
    {
        QImage out(w, h, QImage::Format_RGB32);
        const double cx = headX - offX;
        const double cy = headY - offY;
        const double a = turn * M_PI / 180.0;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const double dc = c + 0.5 - w / 2.0;
                const double dr = r + 0.5 - h / 2.0;
                const double u = std::cos(a) * dc - std::sin(a) * dr;
                const double v = std::sin(a) * dc + std::cos(a) * dr;
                const double x = cx + u / scale;
                const double y = cy - v / scale;
                const int bc = std::clamp(int(x * kHccBedScale), 0, bed.width() - 1);
                const int br = std::clamp(int((kHccHeight - y) * kHccBedScale), 0, bed.height() - 1);
                out.setPixel(c, r, bed.pixel(bc, br));
            }
        }
        return out;
    }
    // The correction that turns a picture back upright, as the inverse
    // perspective stores it (column-major).
    QJsonArray Upright() const
    {
        const double a = turn * M_PI / 180.0;
        const double c = std::cos(a), s = std::sin(a);
        const double tx = w / 2.0, ty = h / 2.0;
        // dst = T(centre) R(a) T(-centre) src
        const double m[3][3] = {{c, -s, tx - c * tx + s * ty}, {s, c, ty - s * tx - c * ty}, {0, 0, 1}};
        QJsonArray column;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                column.append(m[i][j]);
        return column;
    }
};

CaptureFrame HccFrame(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    CaptureFrame f;
    f.pixelFormat = V4L2_PIX_FMT_MJPEG;
    f.width = image.width();
    f.height = image.height();
    f.data = bytes;
    return f;
}

struct HccFixture
{
    AppState state;
    DeviceProfile device;
    FakeCaptureBackend* fake = nullptr;
    RecordingProtocol* machine = nullptr;
    HccHost host;
    HccCamera camera;
    std::unique_ptr<CameraControlWidget> dock;
    int photos = 0;
    std::function<void(int)> onPhoto;

    HccFixture()
    {
        state.preferences = MakeOwned<Preferences>();
        device.Name = QStringLiteral("Head");
        device.Width = kHccWidth;
        device.Height = kHccHeight;
        state.deviceProfile = &device;
        state.workArea.SetAltSize(Point2(kHccWidth, kHccHeight));
        auto protocol = std::make_unique<RecordingProtocol>();
        protocol->headMoves = true;
        machine = protocol.get();
        state.protocol = Owned<Protocol>(protocol.release(), [](Protocol* p) { delete p; });

        device.SetBool(QStringLiteral("isHeadCamera"), true);
        device.SetFloat(QStringLiteral("cameraScale"), camera.scale);
        device.SetFloat(QStringLiteral("cameraOffsetX"), camera.offX);
        device.SetFloat(QStringLiteral("cameraOffsetY"), camera.offY);
        device.SetFloat(QStringLiteral("cameraResolutionX"), float(camera.w));
        device.SetFloat(QStringLiteral("cameraResolutionY"), float(camera.h));

        auto backend = std::make_unique<FakeCaptureBackend>();
        FakeCaptureBackend::Device d;
        d.info = {QStringLiteral("k0"), QStringLiteral("Head cam"), QStringLiteral("id-h")};
        d.formats.push_back({camera.w, camera.h, 30.0f, V4L2_PIX_FMT_MJPEG});
        backend->devices = {d};
        backend->pictures = {HccFrame(camera.Picture(0, 0)).data};
        backend->photoSource = [this] {
            ++photos;
            if (onPhoto)
                onPhoto(photos);
            return HccFrame(camera.Picture(machine->position[0], machine->position[1]));
        };
        fake = StartFakeCapture(state, std::move(backend));
        dock = std::make_unique<CameraControlWidget>();
        dock->SetHost(&host);
        dock->SelectCameraById(QStringLiteral("id-h"));
    }
    ~HccFixture()
    {
        dock.reset();
        state.cameraCap->Shutdown();
    }
    bool Run(int timeoutMs = 60000)
    {
        dock->UpdateOverlay();
        if (!dock->HeadCaptureRunning())
            return false;
        return QTest::qWaitFor([this] { return !dock->HeadCaptureRunning(); }, timeoutMs);
    }
    // Mean difference (0-255, over the three colours) between the mosaic
    // and the bed where the mosaic is fully covered; the covered share in
    // `covered`.
    double MosaicError(double& covered) const
    {
        const QImage mosaic = dock->LastHeadMosaic();
        const QImage bed = camera.bed;
        const double k = double(mosaic.width()) / bed.width();
        double sum = 0;
        long n = 0;
        long all = 0;
        for (int r = 0; r < bed.height(); ++r) {
            for (int c = 0; c < bed.width(); ++c) {
                ++all;
                const QRgb m = mosaic.pixel(std::min(int((c + 0.5) * k), mosaic.width() - 1),
                                            std::min(int((r + 0.5) * k), mosaic.height() - 1));
                if (qAlpha(m) < 255)
                    continue;
                const QRgb b = bed.pixel(c, r);
                sum += std::abs(qRed(m) - qRed(b)) + std::abs(qGreen(m) - qGreen(b)) + std::abs(qBlue(m) - qBlue(b));
                ++n;
            }
        }
        covered = double(n) / double(all);
        return n ? sum / (3.0 * double(n)) : 255.0;
    }
};

} // namespace

TEST(HeadCameraCapture, MosaicMatchesTheBedWithAndWithoutAStoredPerspective)
{
    for (double turn : {0.0, 4.0}) {
        SCOPED_TRACE(turn);
        HccFixture f;
        f.camera.turn = turn;
        if (turn != 0.0)
            f.device.Settings[QStringLiteral("inversePerspective")] = f.camera.Upright();
        f.dock->LoadCameraSettings();
        ASSERT_TRUE(f.dock->IsHeadCamera());
        QSignalSpy finished(f.dock.get(), &CameraControlWidget::headCaptureFinished);
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(finished.count(), 1);
        // 150 x 100 mm at 2 px/mm: tiles 40 x 30 mm, steps 30 x 22.5: 5 x 5.
        EXPECT_EQ(f.dock->LastHeadTiles(), 25);
        EXPECT_EQ(f.machine->moves.size(), 25);
        double covered = 0;
        const double error = f.MosaicError(covered);
        EXPECT_GT(covered, 0.8);
        EXPECT_LT(error, 6.0);
        // The overlay is the mosaic over the work area.
        ASSERT_TRUE(f.host.overlay);
        EXPECT_NEAR(2 * f.host.overlay->halfWidth, kHccWidth, 0.1);
        EXPECT_NEAR(2 * f.host.overlay->halfHeight, kHccHeight, 0.1);
        EXPECT_NEAR(f.host.overlay->transform.dx, kHccWidth / 2, 0.1);
        EXPECT_NEAR(f.host.overlay->transform.dy, kHccHeight / 2, 0.1);
        // The progress dialog has gone.
        QTRY_VERIFY(f.host.parent.findChildren<QProgressDialog*>().isEmpty());
    }
}

TEST(HeadCameraCapture, FocusHeightFirstWhenTheMachineHasZ)
{
    HccFixture f;
    f.machine->answers[QStringLiteral("SupportsZAxis")] = true;
    f.device.SetBool(QStringLiteral("EnableZ"), true);
    f.device.SetFloat(QStringLiteral("CalibrationZOffset"), 1.5f);
    f.state.preferences->SupportHeight = 10.0f;
    f.dock->LoadCameraSettings();
    f.onPhoto = [&](int) { f.machine->answers[QStringLiteral("IsConnected")] = false; };
    f.Run();
    ASSERT_GE(f.machine->calls.size(), 2);
    EXPECT_EQ(f.machine->calls.at(0), "JogZ 11.5 3 0 1");
    EXPECT_TRUE(f.machine->calls.at(1).startsWith("MoveTo"));

    // Relative Z only: no Z move.
    HccFixture g;
    g.machine->answers[QStringLiteral("SupportsZAxis")] = true;
    g.device.SetBool(QStringLiteral("EnableZ"), true);
    g.device.SetBool(QStringLiteral("RelativeZOnly"), true);
    g.dock->LoadCameraSettings();
    g.onPhoto = [&](int) { g.machine->answers[QStringLiteral("IsConnected")] = false; };
    g.Run();
    EXPECT_TRUE(g.machine->calls.filter("JogZ").isEmpty());
}

TEST(HeadCameraCapture, StoppedRunsStillPlaceWhatTheyHave)
{
    struct Case
    {
        const char* name;
        std::function<void(HccFixture&)> atFourthPhoto;
        int tiles;
    };
    const Case cases[] = {
        // Cancel in the dialog after three tiles.
        {"cancel", [](HccFixture& f) { f.host.parent.findChild<QProgressDialog*>()->cancel(); }, 3},
        // The machine goes offline.
        {"offline", [](HccFixture& f) { f.machine->answers[QStringLiteral("IsConnected")] = false; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HccFixture f;
        f.dock->LoadCameraSettings();
        f.onPhoto = [&](int n) {
            if (n == 4)
                c.atFourthPhoto(f);
        };
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.dock->LastHeadTiles(), c.tiles);
        // What there is lies over the whole capture rectangle.
        ASSERT_TRUE(f.host.overlay);
        EXPECT_NEAR(2 * f.host.overlay->halfWidth, kHccWidth, 0.1);
        EXPECT_NEAR(f.host.overlay->transform.dx, kHccWidth / 2, 0.1);
        const QImage& m = f.dock->LastHeadMosaic();
        EXPECT_EQ(qAlpha(m.pixel(m.width() / 2, m.height() - 1)), 0);  // never visited
    }
}

TEST(HeadCameraCapture, SilentCameraAndLostPositionsAreBoundedByTenSeconds)
{
    // The camera stops answering after two stills: each later position
    // waits 10 s for its picture, stays empty, and the run goes on.
    HccFixture f;
    f.dock->LoadCameraSettings();
    f.onPhoto = [&](int n) {
        if (n >= 3)
            f.fake->photosAnswer = false;
    };
    f.dock->UpdateOverlay();
    ASSERT_TRUE(f.dock->HeadCaptureRunning());
    for (int i = 0; i < 400 && f.dock->HeadCaptureRunning(); ++i) {
        QTest::qWait(35);
        if (f.photos >= 3)
            Clock::Advance(2500);
    }
    EXPECT_FALSE(f.dock->HeadCaptureRunning());
    EXPECT_EQ(f.dock->LastHeadTiles(), 2);
    EXPECT_EQ(f.photos, 25);

    // The head's position stops coming back: the run ends 10 s later.
    HccFixture g;
    g.dock->LoadCameraSettings();
    g.onPhoto = [&](int n) {
        if (n == 2)
            g.machine->positionAnswer = false;
    };
    g.dock->UpdateOverlay();
    for (int i = 0; i < 400 && g.dock->HeadCaptureRunning(); ++i) {
        QTest::qWait(35);
        if (g.photos >= 2)
            Clock::Advance(2500);
    }
    EXPECT_FALSE(g.dock->HeadCaptureRunning());
    EXPECT_EQ(g.dock->LastHeadTiles(), 2);
    EXPECT_EQ(g.photos, 2);
}

TEST(HeadCameraCapture, BadStillsAreLeftOut)
{
    // An undecodable still, one of another shape, then good ones.
    HccFixture f;
    f.dock->LoadCameraSettings();
    f.onPhoto = [&](int) {};
    int n = 0;
    f.fake->photoSource = [&] {
        ++n;
        if (n == 1) {
            CaptureFrame bad;
            bad.pixelFormat = V4L2_PIX_FMT_MJPEG;
            bad.data = QByteArray("\xff\xd8 not a picture");
            return bad;
        }
        if (n == 2)
            return HccFrame(QImage(80, 80, QImage::Format_RGB32));
        return HccFrame(f.camera.Picture(f.machine->position[0], f.machine->position[1]));
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(n, 25);
    EXPECT_EQ(f.dock->LastHeadTiles(), 23);
}

TEST(HeadCameraCapture, APictureHandedOverInsideTheRequestCountsEvenWhenTheRequestSaysNo)
{
    // The fixed-address camera delivers its latest picture inside the
    // request and answers false.
    HccFixture f;
    f.dock->LoadCameraSettings();
    f.fake->photosAnswer = false;
    f.fake->photoAccepted = false;
    f.fake->photoSource = [&] {
        ++f.photos;
        f.dock->processCapturedImage(1000 + f.photos,
                                     f.camera.Picture(f.machine->position[0], f.machine->position[1]));
        return CaptureFrame();
    };
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(f.photos, 25);
    EXPECT_EQ(f.dock->LastHeadTiles(), 25);

    // A request refused without a picture leaves the position empty and the
    // head goes on to the next one.
    HccFixture g;
    g.dock->LoadCameraSettings();
    g.fake->photoWorks = false;
    ASSERT_TRUE(g.Run());
    EXPECT_EQ(g.dock->LastHeadTiles(), 0);
    EXPECT_EQ(g.machine->moves.size(), 25);
}

namespace {

// The overlay drawn the way the canvas draws it (its display pixmap over its
// half extents, through its world matrix) onto the capture rectangle at the
// mosaic's scale, rear row first like the mosaic.
QImage HccOverlayAsDrawn(BitmapShape& overlay, const Rect2& r, double k)
{
    const QPixmap& pixmap = overlay.GetDisplayPixmap(1.0f);
    QImage out(int(std::lround(r.w * k)), int(std::lround(r.h * k)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const double w = 2.0 * overlay.halfWidth;
    const double h = 2.0 * overlay.halfHeight;
    const QTransform view(k, 0, 0, -k, -r.x * k, (r.y + r.h) * k);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setTransform(QTransform::fromTranslate(-w / 2.0, -h / 2.0) * overlay.GetWorldMatrix().ToQTransform() * view);
    p.drawPixmap(QRectF(0, 0, w, h), pixmap, QRectF(pixmap.rect()));
    p.end();
    return out;
}

} // namespace

TEST(HeadCameraCapture, TheCanvasShowsTheMosaicWhileTilesArriveAndAfterwards)
{
    // The overlay shown after each tile holds the mosaic's own pixels and
    // mirrors them by its transform; the finished one is mirrored pixels.
    // Drawn, both give the mosaic as the display's mirroring shows it.
    struct Case
    {
        bool mirrorX;
        bool mirrorY;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.mirrorX << c.mirrorY);
        HccFixture f;
        f.state.preferences->MirrorX = c.mirrorX;
        f.state.preferences->MirrorY = c.mirrorY;
        f.state.preferences->ColorCameraView = true;
        f.dock->LoadCameraSettings();
        bool checked = false;
        Rect2 rect;
        double scale = 0;
        f.onPhoto = [&](int n) {
            if (n != 7)
                return;
            // Six tiles are in.
            const HeadCameraMosaic* m = f.dock->HeadMosaic();
            ASSERT_TRUE(m);
            ASSERT_TRUE(f.host.overlay);
            rect = m->captureRect;
            scale = m->mosaicScale;
            EXPECT_EQ(f.host.overlay->sourceImage.constBits(), m->image.constBits());
            const QImage drawn = HccOverlayAsDrawn(*f.host.overlay, rect, scale);
            const QImage expected =
                m->image.mirrored(c.mirrorX, c.mirrorY).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(drawn.size(), expected.size());
            EXPECT_TRUE(drawn == expected);
            checked = true;
        };
        ASSERT_TRUE(f.Run());
        EXPECT_TRUE(checked);
        EXPECT_EQ(f.dock->LastHeadTiles(), 25);
        ASSERT_TRUE(f.host.overlay);
        const QImage drawn = HccOverlayAsDrawn(*f.host.overlay, rect, scale);
        const QImage expected = f.dock->LastHeadMosaic()
                                    .mirrored(c.mirrorX, c.mirrorY)
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(drawn == expected);
    }
}
