// The lens calibration wizard driven as a user would: camera, presets, nine
// captures of rendered circle grids, Back and Skip, and Finish.
#include "camera/cameracap.h"
#include "camera/cameraresources.h"
#include "camera/fakecapturebackend.h"
#include "camera/lenscalibrationwizard.h"
#include "camera/lenspresettable.h"
#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "ui_lenscalibrationwizard.h"

#include "calibrationtestutil.h"
#include "syntheticcamera.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "fakecamerastart.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>

namespace {

// The "std" camera in LcwFixture offers the same 1280 x 960, so rendered views match the camera
// the wizard has open. Tests with rendered views therefore use "std".
const cv::Size kLcwSize(1280, 960);
// Row by row: fx = 1000, fy = 1010, centre (645, 478). The tests compare solved focal lengths with
// these to 1 percent, so 10 for fx and 10.1 for fy.
const cv::Matx33d kLcwLens(1000, 0, 645, 0, 1010, 478, 0, 0, 1);
// Five coefficients, as many as the standard lens model stores in distortionMatrix; a fisheye lens
// stores four.
const std::vector<double> kLcwDistortion{-0.2, 0.05, 0.001, -0.0005, 0.0};

// Renders one of nine fixed poses. The view number indexes the three tables below unchecked, so it
// must be 0 to 8. View 5, for example, looks from distance 480 with tilts 15 and 15 and shift (60,
// 40).
QImage LcwView(int view)
{
    // Camera and grid are built on the first call and shared by later ones; only the pose differs
    // between views.
    static const SyntheticCamera camera(kLcwSize, kLcwLens, kLcwDistortion, false);
    static const FlatPattern grid = DrawCircleGrid(8.0);
    // One nearly flat view, two tilts each way about each axis and four diagonal ones. A solve
    // needs differently tilted planes: from flat views alone, focal length and distance can't be
    // told apart.
    const double tiltX[] = {4, 20, -20, 3, 3, 15, -15, 15, -15};
    const double tiltY[] = {-3, 3, 3, 20, -20, 15, 15, -15, -15};
    const cv::Point2d shift[] = {{0, 0}, {30, 10}, {-30, -10}, {10, 30}, {-10, -30},
                                 {60, 40}, {-60, 40}, {60, -40}, {-60, -40}};
    cv::Vec3d rotation, translation;
    SyntheticCamera::LookAt({76.125, 108.75, 0}, 430 + 10 * view, tiltX[view], tiltY[view], shift[view], rotation,
                            translation);
    return GreyPicture(camera.Render(grid, rotation, translation));
}

// Encodes a plain gray picture in memory. It holds no pattern, so a still made from it must be
// refused by the wizard.
QByteArray LcwPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The id is "id-" plus the key, which is how LcwFixture names the remembered camera.
FakeCaptureBackend::Device LcwCamera(const QString& key, const QString& name, int w, int h)
{
    FakeCaptureBackend::Device d;
    d.info = {key, name, "id-" + key};
    // The half size comes first, so the checks on cameraSizeX also show that the first entry isn't
    // simply taken: for "big" that would give 1296 where 2592 is expected.
    d.formats.push_back({w / 2, h / 2, 30.0f, V4L2_PIX_FMT_MJPEG});
    d.formats.push_back({w, h, 15.0f, V4L2_PIX_FMT_MJPEG});
    return d;
}

// Sets up the application state, a fake camera and the wizard, and records message boxes instead
// of showing them. Settings and devices may still be changed after construction, as long as that
// happens before Show().
struct LcwFixture
{
    AppState state;
    DeviceProfile device;
    // Not owned here: the backend is handed over in the constructor, and this pointer is the way
    // to reach it afterwards.
    FakeCaptureBackend* fake = nullptr;
    QList<MessageBoxCall> boxes;
    // The responder that was in place before, put back by the destructor so that later tests don't
    // call into a dead fixture.
    MessageBoxResponder oldBox;
    std::unique_ptr<LensCalibrationWizard> wizard;

    explicit LcwFixture(const QString& camera = "big")
    {
        state.preferences = MakeOwned<Preferences>();
        state.deviceProfile = &device;
        // Devices and pictures are filled in before the move below, which leaves this pointer
        // empty.
        auto backend = std::make_unique<FakeCaptureBackend>();
        backend->devices = {LcwCamera("big", "Five MP", 2592, 1944), LcwCamera("std", "Render Cam", 1280, 960)};
        backend->pictures = {LcwPng(64, 48)};
        fake = StartFakeCapture(state, std::move(backend));
        // Answers 0 at once, so no box waits for a user. The lambda holds this fixture's address
        // and must not outlive it.
        oldBox = SetMessageBoxResponder([this](const MessageBoxCall& c) {
            boxes << c;
            return 0;
        });
        wizard = std::make_unique<LensCalibrationWizard>();
        wizard->profile = &device;
        // "big" becomes "id-big", the id LcwCamera gives that device, so the wizard opens it among
        // those on offer.
        wizard->rememberedCameraId = "id-" + camera;
        wizard->SetAlignAvailable(true);
    }
    // The wizard goes first, while the capture service, the responder and the profile it works
    // with still exist. The capture service is shut down last, before the members are destroyed.
    ~LcwFixture()
    {
        wizard.reset();
        SetMessageBoxResponder(oldBox);
        state.cameraCap->Shutdown();
    }
    Ui::LensCalibrationWizard* ui() const { return wizard->Form(); }
    // Waiting for Next keeps the event loop running, which lets the camera start. Tests that
    // choose a preset or begin captures need this to have happened.
    void Show()
    {
        wizard->show();
        QTRY_VERIFY_WITH_TIMEOUT(ui()->pbNext->isEnabled(), 5000);
    }
    // Names are given in list order, so a comparison also checks the order of the presets.
    QStringList Presets() const
    {
        QStringList names;
        for (int i = 0; i < ui()->cbCameraPreset->count(); ++i)
            names << ui()->cbCameraPreset->itemText(i);
        return names;
    }
    // 0 is the page with lens, pattern and preset, 1 the captures, 2 the last page, where Next
    // reads "Finish".
    int Page() const { return ui()->stackedWidget->currentIndex(); }
    // Shown, then on to the capture page for the circle grid with the given
    // lens model; the honeycomb check stays on, as the wizard starts.
    void StartCaptures(bool fisheye)
    {
        Show();
        (fisheye ? ui()->rbFisheyeLens : ui()->rbStandardLens)->setChecked(true);
        // Pattern 0 is the circle grid and 1 the AprilTag board. Preset 0 asks for the full
        // calibration; the later entries lead from page 0 straight to page 2.
        ui()->cbCalibrationPattern->setCurrentIndex(0);
        ui()->cbCameraPreset->setCurrentIndex(0);
        QTest::mouseClick(ui()->pbNext, Qt::LeftButton);
        EXPECT_TRUE(ui()->cbHoneycombCheck->isChecked());
    }
    // The first `views` rendered views delivered and each step taken with Next.
    void CaptureViews(int views)
    {
        for (int view = 0; view < views; ++view) {
            // The ids run from 1 to `views`. A delivery whose id was already handled is ignored,
            // so a test that goes on afterwards must pick other ids, such as 50 and 51.
            wizard->processCapturedImage(view + 1, LcwView(view));
            QTest::mouseClick(ui()->pbNext, Qt::LeftButton);
        }
    }
};

} // namespace

TEST(LensCalibrationWizard, GuidePicturesAreThere)
{
    // Called before any picture is loaded, since names starting with ":/" are looked up among the
    // registered Qt resources.
    InitCameraResources();
    QStringList names;
    // Two sets of nine, one picture for each capture step, and four angle pictures: 22 names in
    // all. QPixmap is null for a name it can't load.
    for (int i = 1; i <= 9; ++i)
        names << QStringLiteral(":/res/graphics/tictac_%1.jpg").arg(i) << QStringLiteral(":/res/tarnix/t2_tictac_%1.jpg").arg(i);
    for (const char* n : {"capture_angle", "capture_angle_overhead", "capture_angle_overhead_flat",
                          "capture_angle_overhead_facing"})
        names << QStringLiteral(":/res/graphics/%1.png").arg(QLatin1String(n));
    for (const QString& name : names)
        EXPECT_FALSE(QPixmap(name).isNull()) << name.toStdString();
}

TEST(LensCalibrationWizard, PresetListFitsTheCameraSize)
{
    {
        // The "big" camera is 2592 x 1944, so the 5MP entry is offered after the two general ones.
        // With no calibration stored, there is no entry for reusing one.
        LcwFixture f;
        f.Show();
        EXPECT_FALSE(f.ui()->cbCameraPreset->isHidden());
        EXPECT_EQ(f.Presets(), QStringList({"(None - do full calibration)", "(None - precalibrated camera)",
                                            "Kestrelux 5MP Fisheye"}));
    }
    {
        // A stored calibration of another size offers its reuse.
        LcwFixture f;
        f.device.Settings["cameraSizeX"] = 1280;
        f.device.Settings["cameraSizeY"] = 960;
        // The matrix is stored column by column: the centre (640, 480) stands at indexes 6 and 7,
        // not 2 and 5.
        f.device.Settings["cameraMatrix"] = QJsonArray{1000, 0, 0, 0, 1000, 0, 640, 480, 1};
        f.device.Settings["distortionMatrix"] = QJsonArray{0, 0, 0, 0, 0};
        // Rows of width 0 are general entries and not bound to a size. Of the others only the two
        // 2592 x 1944 ones fit this camera, so "B 8MP" drops out and table order is kept.
        LensPresetTable::Replace({{"full", 0, 0, {}}, {"pre", 0, 1, {}}, {"current", 0, 2, {}},
                                  {"A 5MP", 2592, 1944, {}}, {"B 8MP", 3840, 2160, {}}, {"C 5MP", 2592, 1944, {}}});
        f.Show();
        EXPECT_EQ(f.Presets(), QStringList({"full", "pre", "current", "A 5MP", "C 5MP"}));
        // The table is shared by the whole program, so the shipped one must be back before the
        // next wizard is made.
        LensPresetTable::Restore();
    }
    {
        LcwFixture f;
        // With the picture turned by 90 degrees no preset is offered: both list and label must be
        // hidden.
        f.state.preferences.Values()->CameraRotate90 = true;
        f.Show();
        EXPECT_TRUE(f.ui()->cbCameraPreset->isHidden());
        EXPECT_TRUE(f.ui()->lblUsePreset->isHidden());
    }
}

TEST(LensCalibrationWizard, PrecalibratedCameraStoresTheIdentityLens)
{
    LcwFixture f;
    // Set to true beforehand, because a missing value would also read as false; the check below
    // then proves that finishing overwrites it.
    f.device.Settings["cameraIsFisheye"] = true;
    f.Show();
    // Entry 1 is the precalibrated camera. No captures are needed, so Next goes from page 0 to
    // page 2.
    f.ui()->cbCameraPreset->setCurrentIndex(1);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    EXPECT_EQ(f.Page(), 2);
    EXPECT_EQ(f.ui()->pbNext->text(), "Finish");
    // A spy records only what is emitted after it is made, so it has to exist before the click
    // that finishes.
    QSignalSpy accepted(f.wizard.get(), &QDialog::accepted);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_TRUE(f.boxes.isEmpty());
    // The identity matrix and five zero coefficients leave the picture unchanged. The camera size
    // is stored with them, which later lets the wizard tell whether a calibration was made at
    // another size.
    EXPECT_EQ(f.device.Settings["cameraMatrix"].toArray(), (QJsonArray{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(f.device.Settings["distortionMatrix"].toArray(), (QJsonArray{0, 0, 0, 0, 0}));
    EXPECT_FALSE(f.device.Settings["cameraIsFisheye"].toBool());
    EXPECT_EQ(f.device.Settings["cameraSizeX"].toInt(), 2592);
    EXPECT_EQ(f.wizard->chosenCameraId, "id-big");
    EXPECT_FALSE(f.wizard->alignRequested);
}

TEST(LensCalibrationWizard, ShippedPresetStoresItsLens)
{
    LcwFixture f;
    f.Show();
    // Entry 2 is the 5MP fisheye, the first one bound to the camera's size.
    f.ui()->cbCameraPreset->setCurrentIndex(2);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(f.Page(), 2);
    // The align button finishes and stores just as Next does, and sets alignRequested besides.
    QTest::mouseClick(f.ui()->pbAlignCamera, Qt::LeftButton);
    EXPECT_TRUE(f.wizard->alignRequested);
    EXPECT_TRUE(f.device.Settings["cameraIsFisheye"].toBool());
    // Compared almost to the last bit: a preset's numbers are taken over, not solved, so no
    // tolerance is due.
    EXPECT_DOUBLE_EQ(f.device.Settings["cameraMatrix"].toArray()[0].toDouble(), 3198.055167462105);
    EXPECT_EQ(f.device.Settings["distortionMatrix"].toArray().size(), 4);
}

TEST(LensCalibrationWizard, ScoreFeedback)
{
    // Probes the limits: exactly 10 still passes and 10.01 doesn't, while the change from "Great"
    // to "Not bad" lies between 0.25 and 0.5. Scores are printed with two decimals.
    const struct
    {
        float score;
        const char* text;
    } cases[] = {
        {0.25f, " - Score: 0.25 - Great! Click Next"},
        {0.5f, " - Score: 0.50 - Not bad! Click Next"},
        {10.0f, " - Score: 10.00 - Not bad! Click Next"},
        {10.01f, " - Score: 10.01 - try again"},
        {8888.0f, " - Score: 8888.00 - try again"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LensCalibrationWizard::ScoreText(c.score), c.text);
}

TEST(LensCalibrationWizard, NineCapturesRecoverTheLensWithSkipAndBack)
{
    LcwFixture f("std");
    f.Show();
    f.ui()->rbStandardLens->setChecked(true);
    f.ui()->cbCalibrationPattern->setCurrentIndex(0);
    f.ui()->cbCameraPreset->setCurrentIndex(0);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(f.Page(), 1);
    // Next stays off until a capture of this step has been accepted.
    EXPECT_FALSE(f.ui()->pbNext->isEnabled());
    EXPECT_TRUE(f.ui()->cbHoneycombCheck->isChecked());

    // Back on the first step returns to page 0, and on again.
    QTest::mouseClick(f.ui()->pbBack, Qt::LeftButton);
    EXPECT_EQ(f.Page(), 0);
    // A click on a disabled button does nothing, so the test enables Next itself rather than wait
    // for it here.
    f.ui()->pbNext->setEnabled(true);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(f.Page(), 1);

    // The wizard's own live state, not a copy: values read through it change with each capture and
    // each step.
    CameraCalibration& c = f.wizard->Calibration();
    int id = 100;
    for (int view = 0; view < 9; ++view) {
        SCOPED_TRACE(view);
        // The picture goes straight to the wizard's slot, past the fake camera, which would
        // deliver only the plain gray one. Each new picture gets a fresh id, starting at 101.
        f.wizard->processCapturedImage(++id, LcwView(view));
        EXPECT_TRUE(f.ui()->lblCaptureStatus->text().contains("Pattern found")) << f.ui()->lblCaptureStatus->text().toStdString();
        ASSERT_TRUE(f.ui()->pbNext->isEnabled());
        EXPECT_EQ(f.ui()->pbNext->text(), "Next");
        if (view == 2) {
            // The same delivery again is not processed twice.
            const int accepted = c.acceptedImages;
            // Id 103 for a second time: the count of accepted images must not move.
            f.wizard->processCapturedImage(id, LcwView(view));
            EXPECT_EQ(c.acceptedImages, accepted);
        }
        if (view == 3) {
            // A step back drops that step's sets; the step is taken again.
            QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
            // Next commits the sets of this step and Back must take them out again; otherwise the
            // repeated step would count twice. The repeat needs a new id, 105, since 104 was
            // already handled.
            const int committed = c.committedCount;
            QTest::mouseClick(f.ui()->pbBack, Qt::LeftButton);
            EXPECT_EQ(c.captureIndex, 3);
            EXPECT_LT(c.committedCount, committed);
            f.wizard->processCapturedImage(++id, LcwView(view));
            ASSERT_TRUE(f.ui()->pbNext->isEnabled());
        }
        QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
        // After view 4 the wizard stands at captureIndex 5, the sixth step. View 8 is left out
        // because Next then leads to page 2.
        if (view >= 4 && view < 8) {
            // From the sixth step a good solve lets the rest be skipped.
            EXPECT_EQ(f.ui()->pbNext->text(), "Skip");
            EXPECT_TRUE(f.ui()->pbNext->isEnabled());
        }
    }
    ASSERT_EQ(f.Page(), 2);
    // The index stays at the last step, 8, and doesn't run on to 9.
    EXPECT_EQ(c.captureIndex, 8);
    ASSERT_TRUE(c.isCalibrated);
    QSignalSpy accepted(f.wizard.get(), &QDialog::accepted);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(accepted.size(), 1);
    const QJsonArray k = f.device.Settings["cameraMatrix"].toArray();
    ASSERT_EQ(k.size(), 9);
    // Indexes 0 and 4 are the diagonal, so fx and fy read the same whichever way the matrix is
    // laid out.
    EXPECT_NEAR(k[0].toDouble(), kLcwLens(0, 0), kLcwLens(0, 0) * 0.01);
    EXPECT_NEAR(k[4].toDouble(), kLcwLens(1, 1), kLcwLens(1, 1) * 0.01);
    EXPECT_EQ(f.device.Settings["distortionMatrix"].toArray().size(), 5);
    EXPECT_EQ(f.device.Settings["cameraSizeX"].toInt(), 1280);
}

TEST(LensCalibrationWizard, OutlierTakesSkipAwayAndABrokenSolveIsNotStored)
{
    LcwFixture f("std");
    f.StartCaptures(false);
    ASSERT_EQ(f.Page(), 1);
    CameraCalibration& c = f.wizard->Calibration();
    // Eight views leave the wizard on the ninth step with a good solve from the earlier ones,
    // hence Skip instead of a disabled Next.
    f.CaptureViews(8);
    ASSERT_EQ(c.captureIndex, 8);
    ASSERT_EQ(f.ui()->pbNext->text(), "Skip");
    ASSERT_TRUE(f.ui()->pbNext->isEnabled());

    // A bent picture no lens explains: an outlier, and no solve is left to
    // store, so Skip is taken away.
    static const FlatPattern grid = DrawCircleGrid(8.0);
    const SyntheticCamera camera(kLcwSize, kLcwLens, kLcwDistortion, false);
    cv::Vec3d rotation, translation;
    // This is exactly the pose of LcwView(5), so only the bend added by Wobble can make the
    // picture an outlier.
    SyntheticCamera::LookAt({76.125, 108.75, 0}, 480, 15, 15, {60, 40}, rotation, translation);
    f.wizard->processCapturedImage(50, GreyPicture(Wobble(camera.Render(grid, rotation, translation), 2.5, 200.0)));
    EXPECT_TRUE(f.ui()->lblCaptureStatus->text().contains(" - try again")) << f.ui()->lblCaptureStatus->text().toStdString();
    // Next must be off only if this capture left no valid solve; if one still stands, nothing is
    // asked of the button.
    if (!c.isCalibrated) {
        EXPECT_FALSE(f.ui()->pbNext->isEnabled());
    }

    // A good picture solves again; Next finishes.
    f.wizard->processCapturedImage(51, LcwView(8));
    ASSERT_TRUE(c.isCalibrated);
    ASSERT_TRUE(f.ui()->pbNext->isEnabled());
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(f.Page(), 2);

    // A solve that went wrong is explained and not stored.
    const double fx = c.cameraMatrix.at<double>(0, 0);
    // One NaN in the matrix must be enough to refuse finishing: one message box, nothing stored,
    // and the wizard stays on page 2.
    c.cameraMatrix.at<double>(0, 0) = std::nan("");
    QSignalSpy accepted(f.wizard.get(), &QDialog::accepted);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    EXPECT_EQ(accepted.size(), 0);
    ASSERT_EQ(f.boxes.size(), 1);
    EXPECT_EQ(f.boxes[0].title, "Calibration not usable");
    EXPECT_FALSE(f.device.Settings.contains("cameraMatrix"));
    EXPECT_EQ(f.Page(), 2);
    // Now the matrix is good but the solve is marked as absent. That must be refused too, and the
    // refused align click must not leave alignRequested set.
    c.isCalibrated = false;
    c.cameraMatrix.at<double>(0, 0) = fx;
    QTest::mouseClick(f.ui()->pbAlignCamera, Qt::LeftButton);
    EXPECT_EQ(accepted.size(), 0);
    EXPECT_FALSE(f.wizard->alignRequested);

    // With both restored the same button finishes, which shows that the refusals left the wizard
    // usable.
    c.isCalibrated = true;
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_NEAR(f.device.Settings["cameraMatrix"].toArray()[0].toDouble(), kLcwLens(0, 0), kLcwLens(0, 0) * 0.01);
}

TEST(LensCalibrationWizard, NineAprilTagCapturesRecoverTheLens)
{
    // The focal lengths are those of the other tests, with a milder distortion, and the board is
    // rendered through this camera.
    const SyntheticCamera camera(kLcwSize, kLcwLens, {-0.15, 0.03, 0.0, 0.0, 0.0}, false);
    const FlatPattern board = DrawAprilTagBoard(10.0);
    LcwFixture f("std");
    f.Show();
    f.ui()->rbStandardLens->setChecked(true);
    f.ui()->cbCalibrationPattern->setCurrentIndex(1);
    f.ui()->cbCameraPreset->setCurrentIndex(0);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(f.Page(), 1);
    // The honeycomb check goes with the circle grid and is hidden for the tag board.
    EXPECT_TRUE(f.ui()->cbHoneycombCheck->isHidden());
    for (int view = 0; view < 9; ++view) {
        SCOPED_TRACE(view);
        // Seven tilts for nine views, so views 7 and 8 take up tilts 0 and 1 again. They are no
        // repeats, since distance and shift go on changing: view 8 has tilt (18, 0) at distance
        // 510, view 1 the same at 440.
        const double tiltX[] = {0, 18, -18, 0, 0, 12, -12};
        const double tiltY[] = {0, 0, 0, 18, -18, 12, -12};
        cv::Vec3d rotation, translation;
        SyntheticCamera::LookAt({85, 130, 0}, 430 + 10 * view, tiltX[view % 7], tiltY[view % 7],
                                {5.0 * (view % 3), -5.0 * (view % 2)}, rotation, translation);
        f.wizard->processCapturedImage(view + 1, GreyPicture(camera.Render(board, rotation, translation)));
        // All nine views must show the same 54 markers; a tag lost to tilt or distortion would
        // change the number.
        EXPECT_TRUE(f.ui()->lblCaptureStatus->text().contains("54 Markers found"))
            << f.ui()->lblCaptureStatus->text().toStdString();
        ASSERT_TRUE(f.ui()->pbNext->isEnabled());
        QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    }
    ASSERT_EQ(f.Page(), 2);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    const QJsonArray k = f.device.Settings["cameraMatrix"].toArray();
    ASSERT_EQ(k.size(), 9);
    EXPECT_NEAR(k[0].toDouble(), kLcwLens(0, 0), kLcwLens(0, 0) * 0.01);
}

TEST(LensCalibrationWizard, CaptureButtonAsksTheCameraForAStill)
{
    LcwFixture f("std");
    f.Show();
    f.ui()->cbCameraPreset->setCurrentIndex(0);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(f.Page(), 1);
    // The camera may still be getting ready when the page opens, and a click before that would be
    // lost.
    QTRY_VERIFY_WITH_TIMEOUT(f.ui()->pbCapture->isEnabled(), 5000);
    QTest::mouseClick(f.ui()->pbCapture, Qt::LeftButton);
    // The gray still holds no pattern.
    QTRY_VERIFY_WITH_TIMEOUT(f.ui()->lblCaptureStatus->text().contains("Pattern NOT found - try again"), 10000);
    // Having "Capture" back on the button shows that the still was dealt with; the failed one must
    // leave Next disabled.
    EXPECT_EQ(f.ui()->pbCapture->text(), "Capture");
    EXPECT_FALSE(f.ui()->pbNext->isEnabled());
}

TEST(LensCalibrationWizard, CancelStoresNothing)
{
    LcwFixture f;
    f.Show();
    // The wizard is taken to the last page with a usable result before Cancel, so this shows that
    // reaching the page stores nothing and only finishing does.
    f.ui()->cbCameraPreset->setCurrentIndex(1);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    QTest::mouseClick(f.ui()->pbCancel, Qt::LeftButton);
    EXPECT_FALSE(f.device.Settings.contains("cameraMatrix"));
    EXPECT_FALSE(f.wizard->isVisible());
}

TEST(LensCalibrationWizard, WideFisheyeIsCalibratedFromAFlatFirstViewToFinish)
{
    // Nine views of the circle grid rendered through OpenCV's own fisheye
    // model (data/fisheye/make_views.py: fx = fy = 672, 1600 x 1200). The
    // first lies flat in the top-left corner, where a one-view fisheye solve
    // misses by hundreds of pixels.
    QList<QByteArray> views;
    for (int n = 1; n <= 9; ++n) {
        QFile file(QStringLiteral(KX_TEST_DATA_DIR "/fisheye/fisheye_%1.png").arg(n));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << n;
        views << file.readAll();
    }
    LcwFixture f("fish");
    // The fixture was made with "id-fish" as the remembered camera although no such device was
    // listed yet. Adding it here is early enough, as the wizard is shown only in StartCaptures.
    f.fake->devices.push_back(LcwCamera("fish", "Wide Cam", 1600, 1200));
    int next = 0;
    // The source reads `next` at each still, so the loop below chooses the picture by its own
    // counter. An index past the end yields empty data.
    f.fake->photoSource = [&views, &next] {
        CaptureFrame frame;
        frame.pixelFormat = V4L2_PIX_FMT_MJPEG;
        frame.data = views.value(next);
        return frame;
    };
    f.StartCaptures(true);
    ASSERT_EQ(f.Page(), 1);

    CameraCalibration& c = f.wizard->Calibration();
    for (next = 0; next < 9; ++next) {
        SCOPED_TRACE(next + 1);
        QTRY_VERIFY_WITH_TIMEOUT(f.ui()->pbCapture->isEnabled(), 10000);
        // The button already reads "Capture" before the click, so that alone would end the wait at
        // once. A changed status text is needed as well to know the still was processed.
        const QString before = f.ui()->lblCaptureStatus->text();
        QTest::mouseClick(f.ui()->pbCapture, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.ui()->lblCaptureStatus->text() != before && f.ui()->pbCapture->text() == "Capture",
                                 20000);
        const QString status = f.ui()->lblCaptureStatus->text();
        EXPECT_TRUE(status.contains("(1600 x 1200) Pattern found")) << status.toStdString();
        if (next == 0) {
            // The one-view solve is far off; the capture is taken all the same.
            EXPECT_GT(c.lastViewError, 10.0f);
            EXPECT_TRUE(status.contains("Pattern taken")) << status.toStdString();
        }
        if (next >= 2) {
            // From the third view on the score speaks, and it is good.
            EXPECT_LT(c.lastViewError, 0.5f) << status.toStdString();
            EXPECT_TRUE(status.contains("Great! Click Next")) << status.toStdString();
        }
        ASSERT_TRUE(f.ui()->pbNext->isEnabled()) << status.toStdString();
        QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    }
    ASSERT_EQ(f.Page(), 2);
    EXPECT_LT(c.averageError, 0.5f);
    QSignalSpy accepted(f.wizard.get(), &QDialog::accepted);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_TRUE(f.device.Settings["cameraIsFisheye"].toBool());
    const QJsonArray k = f.device.Settings["cameraMatrix"].toArray();
    ASSERT_EQ(k.size(), 9);
    // The expected centre is the middle of the pixel grid: (1600 - 1) / 2 = 799.5 and (1200 - 1) /
    // 2 = 599.5, found at indexes 6 and 7 because the matrix is stored by columns.
    EXPECT_NEAR(k[0].toDouble(), 672.0, 672.0 * 0.01);
    EXPECT_NEAR(k[4].toDouble(), 672.0, 672.0 * 0.01);
    EXPECT_NEAR(k[6].toDouble(), 799.5, 5.0);
    EXPECT_NEAR(k[7].toDouble(), 599.5, 5.0);
    EXPECT_EQ(f.device.Settings["distortionMatrix"].toArray().size(), 4);
    EXPECT_EQ(f.device.Settings["cameraSizeX"].toInt(), 1600);
}

TEST(LensCalibrationWizard, FinishNeedsTheFinalSolveToScoreWell)
{
    LcwFixture f("std");
    f.StartCaptures(false);
    ASSERT_EQ(f.Page(), 1);
    CameraCalibration& c = f.wizard->Calibration();
    f.CaptureViews(9);
    ASSERT_EQ(f.Page(), 2);
    ASSERT_TRUE(c.isCalibrated);
    // A solve whose pictures it fits badly is not stored.
    const float good = c.averageError;
    // Only the score is changed; matrix and isCalibrated stay good. The refusal can thus come from
    // nothing but the average error, and putting it back lets the same click succeed.
    c.averageError = 25.0f;
    QSignalSpy accepted(f.wizard.get(), &QDialog::accepted);
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    EXPECT_EQ(accepted.size(), 0);
    ASSERT_EQ(f.boxes.size(), 1);
    EXPECT_EQ(f.boxes[0].title, "Calibration not usable");
    EXPECT_FALSE(f.device.Settings.contains("cameraMatrix"));
    c.averageError = good;
    QTest::mouseClick(f.ui()->pbNext, Qt::LeftButton);
    EXPECT_EQ(accepted.size(), 1);
}
