#include "camera/cameracap.h"
#include "camera/cameracontrolwidget.h"
#include "camera/cameradockhost.h"
#include "camera/fakecapturebackend.h"
#include "controller/lensdataholder.h"
#include "devicecore/deviceprofile.h"
#include "document/bitmapshape.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "ui_cameracontrolwidget.h"

#include <QAction>
#include <QBuffer>
#include <QJsonArray>
#include "fakecamerastart.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

namespace {

// The window as the panel sees it: keeps the overlay and notes the calls.
class CcwHost : public CameraDockHost
{
public:
    std::unique_ptr<BitmapShape> overlay;
    float opacity = 0.5f;
    // Starts on, so a test that finds it off knows that the panel switched it.
    bool captureEnabled = true;
    QStringList calls;
    int repaints = 0;

    BitmapShape* CameraOverlayShape() override { return overlay.get(); }
    // The host owns the overlay, so a test can inspect the shape after the panel has let go of it.
    // The note tells a replaced overlay from one that was only altered in place.
    void SetCameraOverlay(std::unique_ptr<BitmapShape> o) override
    {
        overlay = std::move(o);
        calls << QStringLiteral("SetCameraOverlay");
    }
    void SetCameraOverlayOpacity(float o) override { opacity = o; }
    void RepaintCanvas() override { ++repaints; }
    void SetCaptureCameraImageEnabled(bool on) override { captureEnabled = on; }
    void SelectCutOrigin(int mode, bool check) override
    {
        // The bool is written as a number: mode 2 without the check reads "SelectCutOrigin 2 0".
        calls << QStringLiteral("SelectCutOrigin %1 %2").arg(mode).arg(check);
    }
    bool canTrace = false;
    bool CanTraceBitmap() const override { return canTrace; }
    void TraceBitmapShape(BitmapShape*) override { calls << QStringLiteral("Trace"); }
    QAction* WindowAction(const char*) override { return nullptr; }
};

// A machine that keeps its lens data, noting when it is asked for it.
class CcwLensProtocol : public RecordingProtocol, public LensDataHolder
{
public:
    bool RestoreLensData() override
    {
        calls << QStringLiteral("RestoreLensData");
        return false;
    }
    bool WriteLensData() override
    {
        calls << QStringLiteral("WriteLensData");
        return true;
    }
};

// Counts the application events the panel sends.
class CcwEventSink : public QWidget
{
public:
    QList<int> events;
    bool event(QEvent* e) override
    {
        // Events from QEvent::User up to User + 99 are noted as 1000 to 1099 and swallowed, so
        // User + 3 is recorded as 1003. Everything else takes the normal widget path.
        if (e->type() >= QEvent::User && e->type() < QEvent::User + 100) {
            events << int(e->type()) - QEvent::User + 1000;
            return true;
        }
        return QWidget::event(e);
    }
};

// Describes one attached camera. The defaults give a 1296 x 972 stream at 30 frames and 2592 x
// 1944 stills at 15. The key is what the backend opens, while the id is what the device profile
// remembers, so tests can check the two separately.
FakeCaptureBackend::Device CcwCamera(const QString& key, const QString& name, const QString& id, int w = 2592,
                                     int h = 1944, bool controls = true)
{
    FakeCaptureBackend::Device d;
    d.info = {key, name, id};
    // A stream of half the size; stills at full size.
    d.formats.push_back({w / 2, h / 2, 30.0f, V4L2_PIX_FMT_MJPEG});
    d.formats.push_back({w, h, 15.0f, V4L2_PIX_FMT_MJPEG});
    if (controls) {
        // The second number is the control's current value: the exposure slider is later expected
        // to show 120.
        d.controls[kBrightnessControl] = {7, 50, 0, 100, 0, 0, 2};
        // The camera reports manual exposure.
        d.controls[kExposureControl] = {9, 120, 3, 2047, 0, 0, 2};
    }
    return d;
}

// Gives encoded bytes rather than an image, since the fake backend's pictures are files as a
// camera would send them.
QByteArray CcwPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QJsonArray CcwArray(std::initializer_list<double> values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// One panel with its capture service, two devices and two cameras. The capture is started from the
// application state before the panel is built, and the destructor takes things down in the reverse
// order.
struct CcwFixture
{
    AppState state;
    DeviceProfile deviceA;
    DeviceProfile deviceB;
    CcwEventSink sink;
    // Does not own the backend, which is handed over to the capture service; the pointer is for
    // changing the attached cameras and reading what was opened.
    FakeCaptureBackend* fake = nullptr;
    CcwHost host;
    std::unique_ptr<CameraControlWidget> dock;

    CcwFixture()
    {
        state.preferences = MakeOwned<Preferences>();
        // Set before the capture service and the panel exist, so that the sink can receive their
        // events from the start.
        state.MainWidget = &sink;
        deviceA.Name = QStringLiteral("A");
        deviceA.Width = 300;
        deviceA.Height = 200;
        deviceB.Name = QStringLiteral("B");
        deviceB.Width = 300;
        deviceB.Height = 200;
        state.deviceProfile = &deviceA;
        auto backend = std::make_unique<FakeCaptureBackend>();
        // The two cameras differ in what the tests need: Cam A has controls and the size used by
        // Calibrate, Cam B has another size and no controls.
        backend->devices = {CcwCamera("k0", "Cam A", "id-a"), CcwCamera("k1", "Cam B", "id-b", 1280, 720, false)};
        backend->pictures = {CcwPng(64, 48)};
        fake = StartFakeCapture(state, std::move(backend));
        dock = std::make_unique<CameraControlWidget>();
        dock->SetHost(&host);
        // The fixture's panel is never shown, and a hidden panel does not list cameras by itself,
        // so opening the drop-down is what fills the list.
        dock->on_cbCamera_popupShown();
    }
    ~CcwFixture()
    {
        // The panel goes first, while the host and the capture service it works with are still
        // there.
        dock.reset();
        state.cameraCap->Shutdown();
        // The sink is declared after the state and so is destroyed before it; the pointer must not
        // outlive the sink.
        state.MainWidget = nullptr;
    }
    Ui::CameraControlWidget* ui() const { return dock->Form(); }
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < ui()->cbCamera->count(); ++i)
            items << ui()->cbCamera->itemText(i);
        return items;
    }
    // Calibrated at 2592 x 1944, aligned when asked.
    static void Calibrate(DeviceProfile& d, bool aligned)
    {
        d.Settings[QStringLiteral("cameraSizeX")] = 2592;
        d.Settings[QStringLiteral("cameraSizeY")] = 1944;
        // The nine numbers run column by column: focal lengths 2000 and 2000 on the diagonal, then
        // the centre 1296, 972, which is half of 2592 x 1944. The zero distortion below leaves the
        // lens without any bending.
        d.Settings[QStringLiteral("cameraMatrix")] = CcwArray({2000, 0, 0, 0, 2000, 0, 1296, 972, 1});
        d.Settings[QStringLiteral("distortionMatrix")] = CcwArray({0, 0, 0, 0, 0});
        if (aligned)
            d.Settings[QStringLiteral("inversePerspective")] = CcwArray({2, 0, 0, 0, 2, 0, -1296, -972, 1});
    }
};

} // namespace

TEST(CameraControlWidget, HeldListWaitsForTheHoldOrThePanelToBeShown)
{
    // This test builds its own panels beside the fixture's one, because the hold has to be set
    // before anything has been listed.
    CcwFixture f;
    // Counted from here, so only openings caused by the new panel matter.
    const int opens = f.fake->openCount;
    auto items = [](const CameraControlWidget& d) {
        QStringList list;
        for (int i = 0; i < d.Form()->cbCamera->count(); ++i)
            list << d.Form()->cbCamera->itemText(i);
        return list;
    };

    // The window being built: the device's camera is remembered, nothing is
    // listed or opened; at the end of the hold it is listed and opened.
    {
        CameraControlWidget dock;
        dock.HoldCameraList(true);
        dock.SelectCameraById(QStringLiteral("id-b"));
        dock.RefreshCameraList();
        // "None" is in the box before any list is made, so the count of entries cannot tell
        // whether the cameras were listed; CameraListMade can.
        EXPECT_EQ(items(dock), QStringList({"None"}));
        EXPECT_FALSE(dock.CameraListMade());
        EXPECT_EQ(f.fake->openCount, opens);
        dock.HoldCameraList(false);
        EXPECT_EQ(items(dock), QStringList({"None", "Cam A", "Cam B"}));
        EXPECT_EQ(dock.GetSelectedCameraId(), "id-b");
        // The id remembered during the hold is matched to a camera once the list exists: id-b
        // belongs to the camera with key k1.
        EXPECT_EQ(f.fake->openedKey, "k1");
        dock.CloseCamera();
    }

    // No camera to choose and the panel not shown: still no list after the
    // hold, nor on a refresh; the panel shown lists the cameras.
    {
        CameraControlWidget dock;
        dock.HoldCameraList(true);
        // An empty id means that the device has no camera, so ending the hold finds nothing to
        // open and leaves the listing for later.
        dock.SelectCameraById(QString());
        dock.HoldCameraList(false);
        dock.RefreshCameraList();
        EXPECT_EQ(items(dock), QStringList({"None"}));
        dock.show();
        EXPECT_EQ(items(dock), QStringList({"None", "Cam A", "Cam B"}));
        EXPECT_EQ(dock.Form()->cbCamera->currentIndex(), 0);
    }
}

TEST(CameraControlWidget, ListStartsWithNoneAndRefreshFollowsTheOpenCamera)
{
    CcwFixture f;
    EXPECT_EQ(f.Items(), QStringList({"None", "Cam A", "Cam B"}));
    EXPECT_EQ(f.ui()->cbCamera->currentIndex(), 0);

    // Entry 0 is "None", so entry 2 is the second camera. A choice in the box opens the camera and
    // is also written to the active device.
    f.ui()->cbCamera->setCurrentIndex(2);
    EXPECT_EQ(f.fake->openedKey, "k1");
    EXPECT_EQ(f.deviceA.LastCamera, "id-b");
    EXPECT_EQ(f.dock->GetSelectedCameraId(), "id-b");

    // Moved to another position: still the one selected, not reopened.
    const int opens = f.fake->openCount;
    // The order is swapped, so entry 2 would now be Cam A. The selection has to follow the id to
    // entry 1, and a count of openings that stays the same shows the running camera was left
    // alone.
    f.fake->devices = {CcwCamera("k1", "Cam B", "id-b", 1280, 720, false), CcwCamera("k0", "Cam A", "id-a")};
    f.dock->on_cbCamera_popupShown();
    EXPECT_EQ(f.Items(), QStringList({"None", "Cam B", "Cam A"}));
    EXPECT_EQ(f.dock->GetSelectedCameraId(), "id-b");
    EXPECT_EQ(f.fake->openCount, opens);

    // Gone: "None" is shown and the camera is closed, not another camera named.
    f.fake->devices = {CcwCamera("k0", "Cam A", "id-a")};
    f.dock->on_cbCamera_popupShown();
    EXPECT_EQ(f.Items(), QStringList({"None", "Cam A"}));
    EXPECT_EQ(f.ui()->cbCamera->currentIndex(), 0);
    EXPECT_TRUE(f.state.cameraCap->CurrentId().isEmpty());
    // With no camera left, the host's capture command and the panel's own button both have to go
    // off.
    EXPECT_FALSE(f.host.captureEnabled);
    EXPECT_FALSE(f.ui()->pbUpdateOverlay->isEnabled());
}

// Covers the two ways to reach "None". Loading a device that has no camera leaves the stored
// choices alone, whereas picking "None" in the box clears the active device's choice.
TEST(CameraControlWidget, EachDeviceKeepsItsLastCamera)
{
    CcwFixture f;
    f.deviceA.LastCamera = QStringLiteral("id-a");
    f.dock->SelectCameraById(f.deviceA.LastCamera);
    EXPECT_EQ(f.fake->openedKey, "k0");
    EXPECT_EQ(f.state.cameraCap->CurrentId(), "id-a");

    // A device without a camera closes it and leaves the other's choice.
    f.state.deviceProfile = &f.deviceB;
    f.dock->SelectCameraById(f.deviceB.LastCamera);
    EXPECT_EQ(f.ui()->cbCamera->currentIndex(), 0);
    EXPECT_TRUE(f.state.cameraCap->CurrentId().isEmpty());
    EXPECT_EQ(f.deviceA.LastCamera, "id-a");

    f.state.deviceProfile = &f.deviceA;
    f.dock->SelectCameraById(f.deviceA.LastCamera);
    EXPECT_EQ(f.state.cameraCap->CurrentId(), "id-a");

    // Choosing "None" forgets the device's camera.
    f.ui()->cbCamera->setCurrentIndex(0);
    EXPECT_TRUE(f.deviceA.LastCamera.isEmpty());
    EXPECT_TRUE(f.state.cameraCap->CurrentId().isEmpty());

    // A camera no longer attached: "None", closed.
    f.dock->SelectCameraById(QStringLiteral("id-gone"));
    EXPECT_EQ(f.ui()->cbCamera->currentIndex(), 0);
    EXPECT_TRUE(f.state.cameraCap->CurrentId().isEmpty());
}

TEST(CameraControlWidget, StatusToolTipTellsResolutionCalibrationAndAlignment)
{
    CcwFixture f;
    CcwFixture::Calibrate(f.deviceA, true);
    f.dock->SelectCameraById(QStringLiteral("id-a"));
    f.dock->UpdateCalibrationStatus();
    // The camera's size equals the calibrated size, so the calibration line does not repeat it.
    EXPECT_EQ(f.ui()->cbCamera->toolTip(), "Resolution: 2592x1944\nCalibrated, Aligned");

    // Dropping only this key keeps the lens calibration and loses the alignment, which shows that
    // the two are reported apart.
    f.deviceA.Settings.remove(QStringLiteral("inversePerspective"));
    f.dock->SelectCameraById(QStringLiteral("id-b"));
    f.dock->UpdateCalibrationStatus();
    // At 1280 x 720 the camera no longer matches the calibration, so the calibrated size is
    // spelled out.
    EXPECT_EQ(f.ui()->cbCamera->toolTip(), "Resolution: 1280x720\nCalibrated: 2592x1944\nNot Aligned");

    CcwFixture::Calibrate(f.deviceA, true);
    // Calibrate changes only the profile; the panel keeps its earlier values until it loads them
    // again.
    f.dock->LoadCameraSettings();
    f.dock->CloseCamera();
    // With no camera open there is no resolution line, and the calibrated size is named because
    // there is nothing to compare it with. Closing refreshes the tip without a call to
    // UpdateCalibrationStatus.
    EXPECT_EQ(f.ui()->cbCamera->toolTip(), "Calibrated: 2592x1944\nAligned");
}

TEST(CameraControlWidget, ExposureAndBrightnessRowsOnlyForCamerasThatHaveThem)
{
    CcwFixture f;
    // isHidden looks at the widget's own flag. isVisible would be false for each row here, since
    // the panel itself is never shown.
    EXPECT_TRUE(f.ui()->cbAutoExposure->isHidden());
    EXPECT_TRUE(f.ui()->hsBrightness->isHidden());

    f.dock->SelectCameraById(QStringLiteral("id-a"));
    EXPECT_FALSE(f.ui()->cbAutoExposure->isHidden());
    EXPECT_FALSE(f.ui()->hsExposure->isHidden());
    EXPECT_FALSE(f.ui()->cbAutoBrightness->isHidden());
    // Automatic at first although the camera reports manual exposure.
    EXPECT_TRUE(f.ui()->cbAutoExposure->isChecked());
    EXPECT_FALSE(f.ui()->hsExposure->isEnabled());
    EXPECT_EQ(f.ui()->hsExposure->value(), 120);

    // Unticking hands the slider's value over at once.
    f.fake->lastSetControl = CaptureControl();
    f.ui()->cbAutoExposure->setChecked(false);
    EXPECT_TRUE(f.ui()->hsExposure->isEnabled());
    EXPECT_EQ(f.fake->lastSetControl.value, 120);
    // Mode 2 is the same number the fake camera carries in its control entry for manual exposure.
    EXPECT_EQ(f.fake->lastSetControl.mode, 2);

    // Cam B has no controls, so the rows shown for Cam A have to disappear again.
    f.dock->SelectCameraById(QStringLiteral("id-b"));
    EXPECT_TRUE(f.ui()->cbAutoExposure->isHidden());
    EXPECT_TRUE(f.ui()->hsExposure->isHidden());
    EXPECT_TRUE(f.ui()->cbAutoBrightness->isHidden());
}

TEST(CameraControlWidget, BackgroundAdjustIsReadOnlyAsFourNumbersAndSaved)
{
    CcwFixture f;
    // The list holds width, height, x shift and y shift in that order. Anything but exactly four
    // numbers counts as no adjustment and gives zeros. Numbers that are too large are held at the
    // limits instead: 1e30 becomes 50 for a size and 500 for a shift, with the sign kept.
    struct Case {
        const char* name;
        QJsonValue value;
        double w, h, x, y;
    } cases[] = {
        {"four", CcwArray({10, -5, 12.5, -3}), 10, -5, 12.5, -3},
        {"three", CcwArray({10, -5, 12.5}), 0, 0, 0, 0},
        {"five", CcwArray({10, -5, 12.5, -3, 1}), 0, 0, 0, 0},
        {"strings", QJsonArray({"1", "2", "3", "4"}), 0, 0, 0, 0},
        {"huge", CcwArray({1e30, -1e30, 1e30, -1e30}), 50, -50, 500, -500},
        {"not a list", QJsonValue(7), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from other values, which it must replace.
        f.ui()->sbWidth->setValue(1);
        f.ui()->sbXShift->setValue(1);
        f.deviceA.Settings[QStringLiteral("backgroundAdjust")] = c.value;
        f.dock->LoadCameraSettings();
        EXPECT_EQ(f.ui()->sbWidth->value(), c.w);
        EXPECT_EQ(f.ui()->sbHeight->value(), c.h);
        EXPECT_EQ(f.ui()->sbXShift->value(), c.x);
        EXPECT_EQ(f.ui()->sbYShift->value(), c.y);
    }

    auto protocol = MakeOwned<CcwLensProtocol>();
    protocol->name = QStringLiteral("Tarnix 2 / Core");
    // Kept because ownership moves into the state on the next line; it is valid until the protocol
    // is reset at the end.
    CcwLensProtocol* lens = protocol.get();
    f.state.protocol = Owned<Protocol>(protocol.release(), [](Protocol* p) { delete p; });
    f.ui()->sbWidth->setValue(2.5);
    f.ui()->sbHeight->setValue(-1);
    f.ui()->sbXShift->setValue(4);
    f.ui()->sbYShift->setValue(-7.5);
    // Setting the boxes above may send events too; only those from the save are to count.
    f.sink.events.clear();
    f.ui()->pbSave->click();
    EXPECT_EQ(f.deviceA.Settings.value(QStringLiteral("backgroundAdjust")).toArray(), CcwArray({2.5, -1, 4, -7.5}));
    // Saving sends one application event, User + 3 in the sink's numbering.
    EXPECT_EQ(f.sink.events, QList<int>({1003}));
    EXPECT_EQ(lens->calls, QStringList({"WriteLensData"}));
    f.dock->LoadCameraSettings();
    // Loading asks the machine for its lens data. The stub answers false, and the call is noted
    // either way.
    EXPECT_EQ(lens->calls, QStringList({"WriteLensData", "RestoreLensData"}));
    f.state.protocol.reset();
}

// With empty settings the head camera is off and its values describe a 640 x 480 picture at scale
// 1, with the offsets 320 and 240 at its middle.
TEST(CameraControlWidget, HeadCameraValuesDefaultWhenTheDeviceHasNone)
{
    CcwFixture f;
    f.dock->LoadCameraSettings();
    EXPECT_FALSE(f.dock->IsHeadCamera());
    EXPECT_EQ(f.dock->CameraScale(), 1.0f);
    EXPECT_EQ(f.dock->CameraOffsetX(), 320.0f);
    EXPECT_EQ(f.dock->CameraOffsetY(), 240.0f);
    EXPECT_EQ(f.dock->CameraResolutionX(), 640.0f);
    EXPECT_EQ(f.dock->CameraResolutionY(), 480.0f);
}

TEST(CameraControlWidget, UpdateOverlayWithoutAlignmentOnlyShowsWhatToDo)
{
    CcwFixture f;
    // A camera is open, so the missing alignment is the one thing that stops the update.
    f.dock->SelectCameraById(QStringLiteral("id-a"));
    f.dock->UpdateOverlay();
    EXPECT_EQ(f.ui()->lblStatus->text(), "Use the 'Camera Alignment Wizard' to compute the projection first");
    EXPECT_FALSE(f.dock->CapturePending());
    // The refusal comes before the host is touched: even the switch of the cut origin is left out.
    EXPECT_TRUE(f.host.calls.isEmpty());
}

TEST(CameraControlWidget, UpdateOverlaySwitchesToAbsoluteCoordsEvenWhenRefused)
{
    CcwFixture f;
    CcwFixture::Calibrate(f.deviceA, true);
    f.dock->LoadCameraSettings();
    // No camera open: the request is refused.
    f.dock->UpdateOverlay();
    EXPECT_FALSE(f.dock->CapturePending());
    // The origin is switched before the capture is asked for, so it has changed although no
    // picture will come.
    EXPECT_EQ(f.host.calls, QStringList({"SelectCutOrigin 2 0"}));
    EXPECT_TRUE(f.ui()->lblStatus->text().isEmpty());

    f.dock->SelectCameraById(QStringLiteral("id-a"));
    // Selecting a camera must not blur the count: only the calls of the second update are
    // compared.
    f.host.calls.clear();
    f.dock->UpdateOverlay();
    EXPECT_TRUE(f.dock->CapturePending());
    EXPECT_EQ(f.host.calls, QStringList({"SelectCutOrigin 2 0"}));
}

TEST(CameraControlWidget, DeliveredPictureBecomesTheOverlayOnce)
{
    CcwFixture f;
    CcwFixture::Calibrate(f.deviceA, true);
    // The alignment alone is enough for a capture to be requested; the camera matrix is not
    // required.
    f.deviceA.Settings.remove(QStringLiteral("cameraMatrix"));
    f.dock->SelectCameraById(QStringLiteral("id-a"));
    f.dock->UpdateOverlay();
    ASSERT_TRUE(f.dock->CapturePending());
    QImage frame(2592, 1944, QImage::Format_RGB32);
    frame.fill(QColor(10, 200, 30));
    // The test delivers the picture itself, with an id of its own choosing.
    f.dock->processCapturedImage(700, frame);
    EXPECT_FALSE(f.dock->CapturePending());
    ASSERT_TRUE(f.host.overlay);
    const BitmapShape& shape = *f.host.overlay;
    // The bed of 300 x 200 mm is drawn at 5.8 pixels per mm: 300 x 5.8 = 1740 and 200 x 5.8 =
    // 1160. The shape is as large as the bed and sits on its middle, 150, 100.
    EXPECT_EQ(shape.sourceImage.size(), QSize(1740, 1160));
    EXPECT_NEAR(2 * shape.halfWidth, 300.0f, 0.1f);
    EXPECT_NEAR(2 * shape.halfHeight, 200.0f, 0.1f);
    EXPECT_NEAR(shape.transform.dx, 150.0f, 0.2f);
    EXPECT_NEAR(shape.transform.dy, 100.0f, 0.2f);
    EXPECT_EQ(f.host.calls.count("SetCameraOverlay"), 1);

    // The same id again, an undecodable picture: nothing changes, the
    // pending flag clears.
    const qint64 key = shape.sourceImage.cacheKey();
    f.dock->UpdateOverlay();
    // This picture is valid, only its id has been used already; taking it would replace the
    // overlay.
    f.dock->processCapturedImage(700, QImage(64, 48, QImage::Format_RGB32));
    EXPECT_FALSE(f.dock->CapturePending());
    f.dock->UpdateOverlay();
    f.dock->processCapturedImage(701, QImage());
    EXPECT_FALSE(f.dock->CapturePending());
    f.dock->UpdateOverlay();
    f.dock->DisplayCaptureError(QStringLiteral("device busy"));
    EXPECT_FALSE(f.dock->CapturePending());
    EXPECT_EQ(f.host.overlay->sourceImage.cacheKey(), key);
    EXPECT_EQ(f.host.calls.count("SetCameraOverlay"), 1);
}

TEST(CameraControlWidget, AdjustmentsScaleAboutTheCentreThenShift)
{
    CcwFixture f;
    CcwFixture::Calibrate(f.deviceA, true);
    f.dock->LoadCameraSettings();
    QImage frame(2592, 1944, QImage::Format_RGB32);
    frame.fill(Qt::darkGray);
    // No camera is open and no capture was requested; a delivered picture still becomes the
    // overlay.
    f.dock->processCapturedImage(1, frame);
    ASSERT_TRUE(f.host.overlay);
    // A copy, taken while the adjustments are all 0, to measure the later transforms against.
    const Matrix2x3 base = f.dock->OverlayBase();
    f.ui()->sbWidth->setValue(10);
    f.ui()->sbXShift->setValue(5);
    // Refers into the overlay itself, so the checks further down see the new values. It depends on
    // the boxes altering the shape in place and not replacing it.
    const Matrix2x3& t = f.host.overlay->transform;
    // A width of 10 means 10 percent wider, a factor of 1.1. The centre moves by the shift alone,
    // because the scaling leaves it where it was.
    EXPECT_NEAR(t.m11, 1.1f, 1e-5f);
    EXPECT_NEAR(t.m22, 1.0f, 1e-5f);
    EXPECT_NEAR(t.dx, base.dx + 5.0f, 1e-3f);
    EXPECT_NEAR(t.dy, base.dy, 1e-3f);
    f.ui()->sbHeight->setValue(-20);
    f.ui()->sbYShift->setValue(-2.5);
    // -20 percent gives 0.8, and the width and x shift set before stay in force.
    EXPECT_NEAR(t.m22, 0.8f, 1e-5f);
    EXPECT_NEAR(t.dy, base.dy - 2.5f, 1e-3f);
}

TEST(CameraControlWidget, ShowAndFadeSetTheOverlayOpacity)
{
    CcwFixture f;
    f.ui()->cbShowBackground->setChecked(false);
    // The host starts at 0.5, so a 0 must have come from the panel.
    EXPECT_EQ(f.host.opacity, 0.0f);
    // Touching the fade box while the background is hidden also brings the background back, at
    // full strength without the fade and at half with it.
    f.ui()->cbFade->setChecked(false);
    EXPECT_TRUE(f.ui()->cbShowBackground->isChecked());
    EXPECT_EQ(f.host.opacity, 1.0f);
    f.ui()->cbShowBackground->setChecked(false);
    f.ui()->cbFade->setChecked(true);
    EXPECT_TRUE(f.ui()->cbShowBackground->isChecked());
    EXPECT_EQ(f.host.opacity, 0.5f);
}

TEST(CameraControlWidget, TraceWaitsForTheTraceCommandThenTracesTheNextCapture)
{
    for (const bool canTrace : {false, true}) {
        SCOPED_TRACE(testing::Message() << "trace command " << canTrace);
        CcwFixture f;
        f.host.canTrace = canTrace;
        // The fixture gave the panel this host while tracing was still impossible; setting it
        // again makes the panel ask anew.
        f.dock->SetHost(&f.host);
        CcwFixture::Calibrate(f.deviceA, true);
        f.dock->LoadCameraSettings();
        f.dock->SelectCameraById(QStringLiteral("id-a"));
        // The buttons follow the capture service's ready signal, which the test gives by hand.
        f.dock->readyForCapture(true);
        EXPECT_TRUE(f.ui()->pbUpdateOverlay->isEnabled());
        EXPECT_TRUE(f.host.captureEnabled);
        EXPECT_EQ(f.ui()->pbTrace->isEnabled(), canTrace);
        // Without the command the tip says why the button is off.
        EXPECT_EQ(f.ui()->pbTrace->toolTip().contains(QStringLiteral(" - ")), !canTrace);
        if (!canTrace)
            continue;
        // Trace captures first; the overlay built from that picture is traced,
        // once.
        f.ui()->pbTrace->click();
        QImage frame(2592, 1944, QImage::Format_RGB32);
        frame.fill(Qt::gray);
        f.dock->processCapturedImage(1, frame);
        ASSERT_TRUE(f.host.overlay);
        EXPECT_EQ(f.host.calls.count(QStringLiteral("Trace")), 1);
        // The wish to trace is used up by the first picture. A second one with a new id is taken
        // as a plain overlay and adds no trace.
        f.dock->processCapturedImage(2, frame);
        EXPECT_EQ(f.host.calls.count(QStringLiteral("Trace")), 1);
    }
}

TEST(CameraControlWidget, TurnedCameraMapsThePictureAtItsTurnedSize)
{
    CcwFixture f;
    // The frame still arrives as 2592 x 1944 and is turned by the panel, so settings and mapping
    // have to use 1944 x 2592.
    f.state.preferences->CameraRotate90 = true;
    f.state.preferences->ColorCameraView = false;
    // Aligned for the turned picture: 1944 x 2592, scaled by 2 about its centre.
    f.deviceA.Settings[QStringLiteral("cameraSizeX")] = 1944;
    f.deviceA.Settings[QStringLiteral("cameraSizeY")] = 2592;
    // Doubling and then subtracting 972 and 1296 leaves the centre in place: 2 x 972 - 972 = 972.
    f.deviceA.Settings[QStringLiteral("inversePerspective")] = CcwArray({2, 0, 0, 0, 2, 0, -972, -1296, 1});
    f.dock->LoadCameraSettings();
    QImage frame(2592, 1944, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    f.dock->processCapturedImage(5, frame);
    ASSERT_TRUE(f.host.overlay);
    // 1944 columns: 4350 dots per metre, so 300 x 200 mm are 1304 x 870.
    EXPECT_EQ(f.host.overlay->sourceImage.size(), QSize(1304, 870));
    EXPECT_EQ(f.host.overlay->sourceImage.dotsPerMeterX(), 4350);
    // With the colour view off the overlay is stored in grey, one byte per pixel.
    EXPECT_EQ(f.host.overlay->sourceImage.format(), QImage::Format_Grayscale8);
    // 1304 pixels at 4.35 per mm cover 299.8 mm, slightly less than the bed, so the centre is
    // checked with some room.
    EXPECT_NEAR(f.host.overlay->transform.dx, 150.0f, 0.3f);
    EXPECT_NEAR(f.host.overlay->transform.dy, 100.0f, 0.3f);
}

TEST(CameraControlWidget, PictureMissingTheWorkAreaKeepsTheOverlayAndSaysSo)
{
    CcwFixture f;
    CcwFixture::Calibrate(f.deviceA, true);
    f.deviceA.Settings.remove(QStringLiteral("cameraMatrix"));
    f.dock->LoadCameraSettings();
    QImage frame(2592, 1944, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    // Gives the panel an overlay that the failed picture must leave in place.
    f.dock->processCapturedImage(1, frame);
    ASSERT_TRUE(f.host.overlay);
    const qint64 key = f.host.overlay->sourceImage.cacheKey();
    // Realigned far off the bed.
    f.deviceA.Settings[QStringLiteral("inversePerspective")] = CcwArray({0.1, 0, 0, 0, 0.1, 0, 9000, 9000, 1});
    f.dock->LoadCameraSettings();
    // A new id, so the picture is judged by where it lands and not dropped as a repeat.
    f.dock->processCapturedImage(2, frame);
    EXPECT_EQ(f.host.overlay->sourceImage.cacheKey(), key);
    EXPECT_EQ(f.ui()->lblStatus->text(), "The camera picture does not reach the work area");
}
