/*
 * Checks a camera alignment from the bare arithmetic up to a finished overlay, without a real
 * machine or camera. A fixture sets up the application state, a scripted protocol, a fake capture
 * backend, automatic message box answers and job hooks that log their calls, and builds wizards on
 * top of them. The wizard's slots are called directly and its clock reads a plain number, so tests
 * step through pages and waiting times by hand. The end-to-end tests render a synthetic bed
 * through a known homography, click the projected markers, store the alignment and measure where
 * the marks land in the overlay. A wizard holds pointers and callbacks into its fixture, so the
 * fixture has to be declared first and outlive it.
 */
#include "camera/cameraalignmentsolve.h"
#include "camera/cameraalignmentwizard.h"
#include "camera/cameracap.h"
#include "camera/fakecapturebackend.h"
#include "camera/overheadoverlay.h"
#include "controller/lensdataholder.h"
#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "calibrationtestutil.h"
#include "syntheticcamera.h"
#include "ui_cameraalignmentwizard.h"

#include <QJsonArray>
#include <QListWidget>

#include "fakecamerastart.h"

#include <gtest/gtest.h>
#include <QTest>
#include <linux/videodev2.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <deque>

namespace {

// A machine as the wizard sees it: answers positions from a script, keeps
// lens data and may refuse to switch rotary off.
class CatProtocol : public RecordingProtocol, public LensDataHolder
{
public:
    std::deque<std::pair<float, float>> positions; // answered in turn; the last repeats
    std::deque<bool> connectedScript;              // IsConnected answers in turn; the last repeats
    // When false, SetRotaryEnabled leaves rotaryOn as it was and returns false, whichever way it
    // was asked to switch.
    bool rotaryOffWorks = true;

    bool RestoreLensData() override { return false; }
    bool WriteLensData() override
    {
        // The calls list is the tests' evidence of what reached the machine, so the exact text
        // matters: the tests compare whole strings.
        calls << QStringLiteral("WriteLensData");
        return true;
    }
    bool SendRawCommand(const QByteArray& command, bool wait) override
    {
        calls << QStringLiteral("SendRawCommand %1 %2").arg(QString::fromLatin1(command)).arg(wait);
        return true;
    }
    // The query is logged even when it fails. It fails if the answers are switched off or the
    // script is empty, and then x and y stay untouched. The last entry is kept, so a head that has
    // reached the end of its script appears to stand still there.
    bool QueryPositionXY(float& x, float& y) override
    {
        calls << QStringLiteral("QueryPositionXY");
        if (!positionAnswer || positions.empty())
            return false;
        x = positions.front().first;
        y = positions.front().second;
        if (positions.size() > 1)
            positions.pop_front();
        return true;
    }
    // An empty script means connected. {true, false} answers true once and false from then on,
    // which is how a dropped connection is played. Nothing is added to calls here.
    bool IsConnected() override
    {
        if (connectedScript.empty())
            return true;
        const bool c = connectedScript.front();
        if (connectedScript.size() > 1)
            connectedScript.pop_front();
        return c;
    }
    bool SupportsRotarySetup() override { return true; }
    bool SetRotaryEnabled(bool on) override
    {
        calls << QStringLiteral("SetRotaryEnabled %1").arg(on);
        if (rotaryOffWorks)
            rotaryOn = on;
        return rotaryOffWorks;
    }
};

// Takes the main window's place and notes the application's own events by number, so that a test
// can ask whether the wizard sent one.
class CatEventSink : public QWidget
{
public:
    QList<int> events;
    bool event(QEvent* e) override
    {
        // The range is half open, QEvent::User to QEvent::User + 99. Events in it are swallowed
        // after noting; the rest goes to QWidget, which still needs its ordinary events.
        if (e->type() >= QEvent::User && e->type() < QEvent::User + 100) {
            // Offsets are stored from 1000 up: QEvent::User + 3 becomes 1003 and QEvent::User + 33
            // becomes 1033, the two numbers that the Finish test looks for.
            events << int(e->type()) - QEvent::User + 1000;
            return true;
        }
        return QWidget::event(e);
    }
};

QJsonArray CatArray(std::initializer_list<double> values)
{
    QJsonArray a;
    for (double v : values)
        a.append(v);
    return a;
}

// Answers every box with the button of the given text (else the default)
// and notes the titles.
struct CatBoxes
{
    QStringList titles;
    QString answer = QStringLiteral("Yes");
    MessageBoxResponder previous;
    CatBoxes()
    {
        // The responder captures this object, so it must stay where it was built until the
        // destructor puts the previous responder back. Titles are noted before the answer is
        // looked up, so a box counts even if no button matches.
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            titles << call.title;
            // The ampersand that marks a shortcut key is removed first, so "&Yes" matches "Yes".
            for (int i = 0; i < call.buttons.size(); ++i)
                if (QString(call.buttons[i]).remove('&') == answer)
                    return i;
            // A box without a default button may give a negative index; it is raised to 0, the
            // first button.
            return std::max(0, call.defaultButton);
        });
    }
    ~CatBoxes() { SetMessageBoxResponder(previous); }
};

// The whole environment of one wizard. Tests change the public fields to script the machine, the
// boxes and the user's settings, and read them back afterwards.
struct CatFixture
{
    AppState state;
    DeviceProfile device;
    CatEventSink sink;
    CatProtocol protocol;
    CatBoxes boxes;
    // Not owned: the backend itself is handed over in the constructor, and this pointer serves to
    // look at what was opened.
    FakeCaptureBackend* fake = nullptr;
    QStringList hookCalls;
    bool closeAnswer = true;
    bool cutSelected = true;
    bool optimize = false;
    // Starts at a value other than the job's 0, so that a test can see it both changed and brought
    // back.
    double supportHeight = 7;
    int origin = 0;
    qint64 now = 0;

    explicit CatFixture(bool lens = true, float w = 400, float h = 300)
    {
        // The scale lives outside the dialog and would otherwise leak from the previous fixture,
        // and a test of the first visit would find it already chosen.
        CameraAlignmentWizard::ResetAlignmentScale();
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
        // The sink is a member of this fixture, so the destructor clears the pointer again before
        // the sink is destroyed.
        state.MainWidget = &sink;
        state.document = MakeOwned<Document>();
        device.Name = QStringLiteral("Bed");
        device.Width = w;
        device.Height = h;
        state.workArea.width = w;
        state.workArea.height = h;
        if (lens)
            Calibrate(device);
        state.deviceProfile = &device;
        auto backend = std::make_unique<FakeCaptureBackend>();
        FakeCaptureBackend::Device cam;
        cam.info = {QStringLiteral("k0"), QStringLiteral("PC Camera"), QStringLiteral("id-pc")};
        cam.formats.push_back({2592, 1944, 15.0f, V4L2_PIX_FMT_MJPEG});
        FakeCaptureBackend::Device other = cam;
        other.info = {QStringLiteral("k1"), QStringLiteral("Desk Cam"), QStringLiteral("id-desk")};
        // The order decides the rows in the wizard's list: None is row 0, the desk camera row 1
        // and the PC camera row 2.
        backend->devices = {other, cam};
        fake = StartFakeCapture(state, std::move(backend));
    }
    ~CatFixture()
    {
        // The destructor body runs while all members still exist, so the capture service stops
        // before the sink, the device and the rest go away.
        state.cameraCap->Shutdown();
        state.MainWidget = nullptr;
    }
    // Writes the lens record that makes the wizard skip page 0: the picture size, the camera
    // matrix and a distortion of zero, so that the lens bends nothing.
    static void Calibrate(DeviceProfile& d)
    {
        d.Settings[QStringLiteral("cameraSizeX")] = 2592;
        d.Settings[QStringLiteral("cameraSizeY")] = 1944;
        // The matrix is stored column by column: the centre 1296, 972 stands in the last column,
        // at places 7 and 8 of the list. The same lens is written row by row as a cv::Matx33d in
        // the end-to-end tests.
        d.Settings[QStringLiteral("cameraMatrix")] = CatArray({2000, 0, 0, 0, 2000, 0, 1296, 972, 1});
        d.Settings[QStringLiteral("distortionMatrix")] = CatArray({0, 0, 0, 0, 0});
    }
    // The wizard reaches the main window's functions through these callbacks. They capture the
    // fixture rather than copies of its fields, so a test may still change closeAnswer or OnStart
    // after the wizard was built.
    AlignmentJobHooks Hooks()
    {
        AlignmentJobHooks h;
        h.closeProject = [this] {
            hookCalls << QStringLiteral("closeProject");
            // A refusal stands for the user cancelling the close: the document survives and the
            // caller is told so.
            if (closeAnswer)
                state.document.reset();
            return closeAnswer;
        };
        // Replaces the document unconditionally, so pointers to the old one are invalid
        // afterwards.
        h.newProject = [this] {
            hookCalls << QStringLiteral("newProject");
            state.document = MakeOwned<Document>();
        };
        h.selectCutOrigin = [this](int mode, bool check) {
            hookCalls << QStringLiteral("origin %1 %2").arg(mode).arg(check);
            origin = mode;
        };
        h.cutOrigin = [this] { return origin; };
        h.frame = [this] { hookCalls << QStringLiteral("frame"); };
        // The log entry comes first, then OnStart runs inside the call. That is the moment at
        // which a test can see the options the job would be started with.
        h.start = [this] { hookCalls << QStringLiteral("start"); OnStart(); };
        h.stop = [this] { hookCalls << QStringLiteral("stop"); };
        // Returns the old state along with setting the new one, which gives the caller what it
        // needs to restore the switch later.
        h.setCutSelectedChecked = [this](bool c) { const bool was = cutSelected; cutSelected = c; return was; };
        h.setOptimizeChecked = [this](bool c) { const bool was = optimize; optimize = c; return was; };
        h.supportHeight = [this] { return supportHeight; };
        h.setSupportHeight = [this](double v) { supportHeight = v; };
        h.moveTo = [this](QPointF& p) { hookCalls << QStringLiteral("moveTo %1 %2").arg(p.x()).arg(p.y()); return true; };
        h.jogBy = [this](float dx, float dy, float s) { hookCalls << QStringLiteral("jogBy %1 %2 %3").arg(dx).arg(dy).arg(s); };
        return h;
    }
    // Does nothing unless a test assigns it; an empty std::function would throw when called.
    std::function<void()> OnStart = [] {};

    // Device, protocol, hooks and clock are all set before show(), so the wizard picks its start
    // page with everything in place. Passing false leaves it without a protocol.
    std::unique_ptr<CameraAlignmentWizard> Wizard(bool withProtocol = true)
    {
        auto w = std::make_unique<CameraAlignmentWizard>();
        w->SetDeviceProfile(&device);
        w->SetProtocol(withProtocol ? &protocol : nullptr);
        w->SetJobHooks(Hooks());
        // Time stands still until a test changes now, so timeouts are reached without waiting.
        w->SetClock([this] { return now; });
        w->show();
        return w;
    }
    // Marker centres of the placed target on the bed (mm), 1 to 4.
    std::vector<QPointF> PlacedMarkers() const
    {
        // Reads the centres back from the document instead of asking the wizard, so the placement
        // is checked where the job would take it from. Without a document or a shape the result is
        // empty. The first shape must be a group, as the cast does not check it.
        std::vector<QPointF> out;
        Shape* group = state.document ? state.document->GetFirstShape() : nullptr;
        if (!group)
            return out;
        // Children that are not groups are other parts of the target. Those that are groups count
        // as markers, in child order, so index 0 is marker 1.
        for (Shape* s = static_cast<GroupShape*>(group)->FirstChild(); s; s = s->Next()) {
            if (s->GetType() != ShapeType::Group)
                continue;
            // The ring is the marker's first child, and the translation of its world matrix is its
            // centre on the bed, with all outer groups' scaling and mirroring included.
            Shape* ring = static_cast<GroupShape*>(s)->FirstChild();
            const Matrix2x3 m = ring->GetWorldMatrix();
            out.push_back(QPointF(m.dx, m.dy));
        }
        return out;
    }
};

// An even grey picture for tests in which size and resolution matter but not the content.
QImage CatGrey(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(200);
    return image;
}

// Preview points have y pointing up, so row 500 is sent as -500. Emitting the preview's signal
// takes the click down the same path as a real double click.
void CatClick(CameraAlignmentWizard& w, double col, double row)
{
    QPointF pt(col, -row);
    emit w.Form()->bmPreview->imageDoubleClicked(pt);
}

} // namespace

// ---- the arithmetic ----------------------------------------------------------------------------

TEST(CameraAlignmentSolve, WorkedExampleTarnixFactorAndReduction)
{
    // The markers are 180 mm apart and 1000 pixels apart, so I2W is 0.18 mm per pixel. The picture
    // then covers 2592 * 0.18 = 466.56 mm by 349.92 mm. Against 110 % of a 500 x 300 bed, xs =
    // 466.56 / 550 = 0.848 and ys = 349.92 / 330 = 1.060. As xs stays below 1, nothing is reduced.
    struct Case
    {
        const char* what;
        float bedW, bedH;
        bool tarnix2;
        float i2w, imgScale, xs, ys;
        double dpm, mapScale;
    };
    // imgScale is 1 / I2W, dotsPerMeter a thousand times that, and mapScale is dotsPerMeter /
    // 5800: 5555.6 / 5800 = 0.9579. The Tarnix 2 row multiplies I2W by 1.14, giving 0.2052, while
    // xs and ys keep the values from before that factor.
    const Case cases[] = {
        {"worked example", 500, 300, false, 0.18f, 5.5556f, 0.848f, 1.060f, 5555.6, 0.9579},
        {"Tarnix 2 factor", 500, 300, true, 0.2052f, 4.873f, 0.848f, 1.060f, 4873.1, 0.8402},
        // The picture covers more than 110 % of a small bed both ways:
        // I2W is divided by the smaller of xs and ys (2.121).
        {"reduction", 200, 150, false, 0.18f / 2.1207f, 11.782f, 2.1207f, 2.1207f, 11782.0, 2.0314},
    };
    for (const Case& c : cases) {
        AlignmentSolveInput in;
        in.imageWidth = 2592;
        in.imageHeight = 1944;
        in.bedWidth = c.bedW;
        in.bedHeight = c.bedH;
        in.tarnix2 = c.tarnix2;
        // An upright square of 1000 pixels around the picture's centre: 796 + 500 = 1296 and 472 +
        // 500 = 972. The order is clockwise on screen from the top left.
        in.points[0] = QPointF(796, -472);
        in.points[1] = QPointF(1796, -472);
        in.points[2] = QPointF(1796, -1472);
        in.points[3] = QPointF(796, -1472);
        const AlignmentSolveResult r = SolveCameraAlignment(in);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_NEAR(r.diff, 1000, 1e-3) << c.what;
        EXPECT_NEAR(r.i2w, c.i2w, 5e-4) << c.what;
        EXPECT_NEAR(r.imgScale, c.imgScale, 5e-3) << c.what;
        EXPECT_NEAR(r.xs, c.xs, 1e-3) << c.what;
        EXPECT_NEAR(r.ys, c.ys, 1e-3) << c.what;
        EXPECT_NEAR(r.dotsPerMeter, c.dpm, 2.0) << c.what;
        EXPECT_NEAR(r.mapScale, c.mapScale, 5e-4) << c.what;
        // A square that is already upright and centred needs no correction, so the plain case has
        // to give the identity. The other two rows change the scale and are left out of this
        // check.
        if (!c.tarnix2 && c.bedW == 500) {
            const cv::Mat identity = cv::Mat::eye(3, 3, CV_64F);
            EXPECT_LT(cv::norm(r.homography, identity, cv::NORM_INF), 1e-4);
        }
    }
}

TEST(CameraAlignmentSolve, DegeneratePointsAreRefused)
{
    const QPointF sets[][4] = {
        {{0, 0}, {100, 0}, {200, 0}, {300, 0}},             // on a line
        {{796, -472}, {796, -472}, {1796, -1472}, {796, -1472}}, // two coincide
        {{10, -10}, {10, -10}, {10, -10}, {10, -10}},       // all one point
    };
    for (const auto& set : sets) {
        AlignmentSolveInput in;
        in.imageWidth = 2592;
        in.imageHeight = 1944;
        in.bedWidth = 400;
        in.bedHeight = 300;
        for (int i = 0; i < 4; ++i)
            in.points[i] = set[i];
        const AlignmentSolveResult r = SolveCameraAlignment(in);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // A refused solve has to come back with a message and no matrix, so that a caller cannot
        // store a half-finished map.
        EXPECT_TRUE(r.homography.empty());
    }
}

TEST(CameraAlignmentSolve, FitScaleAndMarkerOrder)
{
    // The shorter side decides: both values equal it divided by 220 mm and rounded to whole
    // percent, 300 / 220 = 1.364 and 600 / 220 = 2.727.
    EXPECT_FLOAT_EQ(AlignmentFitScale(400, 300), 1.36f);
    EXPECT_FLOAT_EQ(AlignmentFitScale(900, 600), 2.73f);
    const QPointF a(0, 0), b(100, 0), c(100, -100), d(0, -100);
    // Going round either way is accepted, as neither outline crosses itself. With a, c, b, d the
    // steps a to c and b to d are the two diagonals, which cross.
    EXPECT_TRUE(MarkerOrderConsistent({a, b, c, d}));
    EXPECT_TRUE(MarkerOrderConsistent({a, d, c, b}));
    EXPECT_FALSE(MarkerOrderConsistent({a, c, b, d}));
}

// ---- the wizard's pages ---------------------------------------------------------------------------

TEST(CameraAlignmentWizard, StartPageFollowsLensDataAndDevice)
{
    {
        CatFixture f(false);
        auto w = f.Wizard();
        EXPECT_EQ(w->CurrentPage(), 0);
        EXPECT_TRUE(w->Form()->label_p0->text().startsWith("You need to run the Lens Calibration wizard"));
        EXPECT_FALSE(w->Form()->pbNext->isVisible());
        EXPECT_TRUE(w->Form()->pbCancel->isVisible());
        // The button is hidden, but the slot can still be called; it must not lead past page 0
        // either.
        w->on_pbNext_clicked();
        EXPECT_EQ(w->CurrentPage(), 0);
    }
    {
        // Only the matrix: still page 0.
        CatFixture f(false);
        // The matrix without the distortion and the picture size is an incomplete lens record.
        f.device.Settings[QStringLiteral("cameraMatrix")] = CatArray({1, 0, 0, 0, 1, 0, 0, 0, 1});
        auto w = f.Wizard();
        EXPECT_EQ(w->CurrentPage(), 0);
    }
    {
        // A Tarnix 2 without lens data starts with the default lens model.
        CatFixture f(false);
        // The name is what marks the machine as a Tarnix 2, and it is set before Wizard() hands
        // the protocol over.
        f.protocol.name = QStringLiteral("Tarnix 2 / Core");
        auto w = f.Wizard();
        EXPECT_EQ(w->CurrentPage(), 1);
        EXPECT_TRUE(w->IsTarnix2());
        EXPECT_TRUE(w->Calibration().isCalibrated);
        // In a camera matrix (0, 0) is the focal length in x and (1, 2) the centre's y, so these
        // two entries would also expose a transposed matrix.
        EXPECT_NEAR(w->Calibration().cameraMatrix.at<double>(0, 0), 1483.8502589088248, 1e-9);
        EXPECT_NEAR(w->Calibration().cameraMatrix.at<double>(1, 2), 1034.6199453259687, 1e-9);
        EXPECT_NEAR(w->Calibration().distortionMatrix.at<double>(0), -0.40652154361315296, 1e-12);
    }
    {
        // Without a device nothing can be aligned: page 0 says so.
        CatFixture f(true);
        // Built by hand because Wizard() sets a device. The application state does have one here,
        // with lens data, so this also shows that the wizard goes by SetDeviceProfile alone.
        auto w = std::make_unique<CameraAlignmentWizard>();
        w->SetProtocol(&f.protocol);
        w->show();
        EXPECT_EQ(w->CurrentPage(), 0);
        EXPECT_TRUE(w->Form()->label_p0->text().contains("device list"));
        EXPECT_FALSE(w->Form()->pbFrame->isEnabled());
    }
}

TEST(CameraAlignmentWizard, CameraListPreselectsThePanelsCameraOrTarnixCamera)
{
    {
        CatFixture f;
        auto w = std::make_unique<CameraAlignmentWizard>();
        w->SetDeviceProfile(&f.device);
        // The camera is named before show(), so that the list can select it while it is filled.
        w->SetCameraId(QStringLiteral("id-desk"));
        w->show();
        QListWidget* list = w->Form()->lvCameras;
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), "None");
        EXPECT_EQ(list->currentRow(), 1);
        // Selecting the row is not enough: the camera with the matching key must really have been
        // opened.
        EXPECT_EQ(f.fake->openedKey, "k1");
    }
    {
        CatFixture f;
        // No camera id is given here; the machine's name alone makes the wizard pick the PC
        // camera.
        f.protocol.name = QStringLiteral("Tarnix 2 / Core");
        auto w = f.Wizard();
        EXPECT_EQ(w->Form()->lvCameras->currentRow(), 2);
    }
    {
        // Neither: "None", and Next stays disabled.
        CatFixture f;
        auto w = f.Wizard();
        EXPECT_EQ(w->Form()->lvCameras->currentRow(), 0);
        EXPECT_EQ(w->CurrentPage(), 1);
        EXPECT_FALSE(w->Form()->pbNext->isEnabled());
    }
}

TEST(CameraAlignmentWizard, TheChosenCameraReportsReadyByItself)
{
    // No direct call: the camera the wizard opens must enable Next and
    // Capture through the capture service's own signal.
    CatFixture f;
    auto w = std::make_unique<CameraAlignmentWizard>();
    w->SetDeviceProfile(&f.device);
    w->SetCameraId(QStringLiteral("id-desk"));
    w->show();
    ASSERT_EQ(w->CurrentPage(), 1);
    // The ready signal arrives through the event loop, so the test keeps the loop running until
    // the button is enabled, for at most 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(w->Form()->pbNext->isEnabled(), 10000);
    w->on_pbNext_clicked();
    w->on_pbNext_clicked();
    ASSERT_EQ(w->CurrentPage(), 3);
    // The ready state came in on page 1 and has to hold for the Capture button on page 3.
    QTRY_VERIFY_WITH_TIMEOUT(w->Form()->pbCapture->isEnabled(), 10000);
}

TEST(CameraAlignmentWizard, FitScaleOnFirstVisitClampsAndOutlivesTheDialog)
{
    {
        CatFixture f;
        auto w = f.Wizard();
        w->GoToPage(2);
        // The first visit fits the target to the 400 x 300 bed: 300 / 220 rounds to 136 %. The
        // spin box shows percent, AlignmentScale() the factor.
        EXPECT_EQ(w->Form()->sbScale->value(), 136);
        EXPECT_FLOAT_EQ(CameraAlignmentWizard::AlignmentScale(), 1.36f);
        w->Form()->sbScale->setValue(150);
        w->on_pbScale100_clicked();
        EXPECT_EQ(w->Form()->sbScale->value(), 100);
        w->on_pbScaleFill_clicked();
        EXPECT_FLOAT_EQ(CameraAlignmentWizard::AlignmentScale(), 1.36f);
        w->Form()->sbScale->setValue(120);
        // The first dialog is gone before the next one is built, so the 120 % can only come from
        // the value kept outside it.
        w.reset();
        // A later run keeps the scale and does not fit again.
        auto again = f.Wizard();
        again->GoToPage(2);
        EXPECT_EQ(again->Form()->sbScale->value(), 120);
        EXPECT_FLOAT_EQ(CameraAlignmentWizard::AlignmentScale(), 1.2f);
    }
    {
        CatFixture f(true, 50, 40);
        auto w = f.Wizard();
        w->GoToPage(2);
        // 40 / 220 would be 18 %, which is below the smallest scale, so 30 % is used and kept as
        // the factor too.
        EXPECT_EQ(w->Form()->sbScale->value(), 30);
        EXPECT_FLOAT_EQ(CameraAlignmentWizard::AlignmentScale(), 0.30f);
        EXPECT_FALSE(w->Form()->sbSupportHeight->isVisibleTo(w.get()));
    }
}

TEST(CameraAlignmentWizard, NavigationTable)
{
    // A plain machine goes 1, 2, 3, 5 and never sees page 4. A Tarnix 2 goes 2, 4, 5, and Back
    // from either 4 or 5 returns to 2.
    struct Step
    {
        bool tarnix2;
        int from;
        bool next;
        int to;
    };
    const Step steps[] = {
        {false, 1, true, 2}, {false, 2, true, 3}, {false, 3, true, 5}, {false, 5, false, 3},
        {false, 3, false, 2}, {false, 2, false, 1}, {false, 6, false, 5}, {true, 2, true, 4},
        {true, 4, false, 2}, {true, 5, false, 2}, {true, 4, true, 5},
    };
    for (const Step& s : steps) {
        CatFixture f;
        if (s.tarnix2)
            f.protocol.name = QStringLiteral("Tarnix 2 / Core");
        // The page order must hold with a machine that reports no connection, too.
        f.protocol.connectedScript = {false};
        auto w = f.Wizard();
        // GoToPage jumps straight to the page and the slots ignore whether their button is
        // enabled, so page 3 leads on to 5 here even though no picture was taken.
        w->GoToPage(s.from);
        if (s.next)
            w->on_pbNext_clicked();
        else
            w->on_pbBack_clicked();
        EXPECT_EQ(w->CurrentPage(), s.to) << "tarnix " << s.tarnix2 << " from " << s.from << " next " << s.next;
    }
    // Page 6's button reads Finish; page 5's Next.
    CatFixture f;
    auto w = f.Wizard();
    // Page 6 comes first, so that going to 5 shows the button's text being set back.
    w->GoToPage(6);
    EXPECT_EQ(w->Form()->pbNext->text(), "Finish");
    w->GoToPage(5);
    EXPECT_EQ(w->Form()->pbNext->text(), "Next");
    EXPECT_FALSE(w->Form()->wPreviewColumn->isVisible());
    EXPECT_TRUE(w->Form()->pbZoomIn->isVisible());
}

TEST(CameraAlignmentWizard, CapturedPictureIsTakenOnceAndEmptyOnesAreIgnored)
{
    CatFixture f;
    auto w = f.Wizard();
    w->GoToPage(3);
    // Plays the camera's ready signal by hand, so no event loop is needed.
    w->readyForCapture(true);
    EXPECT_TRUE(w->Form()->pbCapture->isEnabled());
    w->on_pbCapture_clicked();
    EXPECT_TRUE(w->StillRequested());
    // An empty picture ends the request and leaves Capture enabled, so the user can try again, but
    // there is nothing to go on to the next page with.
    w->processCapturedImage(5, QImage());
    EXPECT_FALSE(w->StillRequested());
    EXPECT_TRUE(w->Form()->pbCapture->isEnabled());
    EXPECT_FALSE(w->Form()->pbNext->isEnabled());
    EXPECT_TRUE(w->CapturedImage().isNull());

    w->processCapturedImage(6, CatGrey(2592, 1944));
    EXPECT_EQ(w->CapturedImage().size(), QSize(2592, 1944));
    // The resolution follows the width, so that a picture covers the same length at any size: 2592
    // / 5800 and 1296 / 2900 are both 0.447 m.
    EXPECT_EQ(w->CapturedImage().dotsPerMeterX(), 5800);
    EXPECT_TRUE(w->Form()->pbNext->isEnabled());
    // The same id again changes nothing.
    w->processCapturedImage(6, CatGrey(1296, 972));
    EXPECT_EQ(w->CapturedImage().width(), 2592);
    w->processCapturedImage(7, CatGrey(1296, 972));
    EXPECT_EQ(w->CapturedImage().dotsPerMeterX(), 2900);
}

TEST(CameraAlignmentWizard, MarkerClicksMoveAddCheckOrderAndUndo)
{
    CatFixture f;
    auto w = f.Wizard();
    w->processCapturedImage(1, CatGrey(2592, 1944));
    w->GoToPage(5);
    // A reference to the preview's own list: it shows each change at once, and changing it here
    // changes what the wizard works with.
    auto& points = w->Form()->bmPreview->markers;
    CatClick(*w, 500, 500);
    EXPECT_EQ(w->Form()->lblNextMarker->text().contains(">2<"), true);
    // Closer than 2592 / 32 = 81 pixels: moves the point.
    CatClick(*w, 580, 500);
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0], QPointF(580, -500));
    // At exactly 81 pixels: a new point.
    CatClick(*w, 661, 500);
    // The distance counts from where the point was moved to, 661 - 580 = 81, and only a distance
    // below the limit moves a point.
    EXPECT_EQ(points.size(), 2);
    // Leaves marker 1 at (580, -500) as the start of the next outline.
    points.removeLast();

    // 1, 3, 2, 4: a crossing outline.
    CatClick(*w, 1500, 1500);
    CatClick(*w, 1500, 500);
    CatClick(*w, 580, 1500);
    // From (580, 500) to (1500, 1500) and from (1500, 500) to (580, 1500) are diagonals, so the
    // fourth click brings up the question. The box is answered "Yes", which clears all four
    // points.
    EXPECT_TRUE(f.boxes.titles.contains("Marker order incorrect?"));
    EXPECT_TRUE(points.isEmpty());
    EXPECT_FALSE(w->Form()->pbNext->isEnabled());

    // Clockwise on screen: 1 back left, 2 back right, 3 front right, 4 front left.
    for (auto p : {QPointF(500, 500), QPointF(1500, 500), QPointF(1500, 1500), QPointF(500, 1500)})
        CatClick(*w, p.x(), p.y());
    EXPECT_EQ(points.size(), 4);
    EXPECT_TRUE(w->Form()->pbNext->isEnabled());
    EXPECT_FALSE(w->Form()->lblNextMarker->isVisibleTo(w.get()));
    // Far from all four: nothing added, the order is checked again.
    CatClick(*w, 1000, 1000);
    // The click is about 707 pixels from each of the four, far beyond the 81 pixels that would
    // move one, and a fifth marker is never added.
    EXPECT_EQ(points.size(), 4);

    w->on_pbUndoLast_clicked();
    EXPECT_EQ(points.size(), 3);
    EXPECT_FALSE(w->Form()->pbNext->isEnabled());
    // The hint was hidden while all four were set; taking one back must show it again and ask for
    // marker 4.
    EXPECT_TRUE(w->Form()->lblNextMarker->text().contains(">4<"));
    EXPECT_TRUE(w->Form()->lblNextMarker->isVisibleTo(w.get()));
}

TEST(CameraAlignmentWizard, FinishStoresThePerspectiveAndRefusesDegeneratePoints)
{
    CatFixture f;
    // A Tarnix, but not a Tarnix 2: the map scale expected below is without the 1.14 factor.
    f.protocol.name = QStringLiteral("Tarnix Pro");
    auto w = f.Wizard();
    w->processCapturedImage(1, CatGrey(2592, 1944));
    // The solver needs to know how large the target was engraved. At 100 % the markers are 180 mm
    // apart.
    w->on_pbScale100_clicked();
    w->GoToPage(5);
    auto& points = w->Form()->bmPreview->markers;
    // Points that pass the order check but lie nearly on a line.
    points = {QPointF(500, -500), QPointF(1500, -500), QPointF(2500, -500.4), QPointF(1500, -500.2)};
    w->on_pbNext_clicked();
    EXPECT_EQ(w->CurrentPage(), 5);
    // The failed solve keeps the user on page 5 and leaves the device's settings as they were.
    EXPECT_FALSE(f.device.Settings.contains("inversePerspective"));

    points = {QPointF(796, -472), QPointF(1796, -472), QPointF(1796, -1472), QPointF(796, -1472)};
    w->on_pbNext_clicked();
    ASSERT_EQ(w->CurrentPage(), 6);
    w->on_pbNext_clicked();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_TRUE(f.device.Settings.contains("inversePerspective"));
    // The default of true makes the check fail if the entry is missing, not just if it is wrong.
    EXPECT_FALSE(f.device.Settings.value("isHeadCamera").toBool(true));
    // 400 x 300 bed: xs = 1.06, ys = 1.06: I2W = 0.18 / 1.0604.
    EXPECT_NEAR(f.device.Settings.value("mapScale").toDouble(), 1.0157, 1e-3);
    EXPECT_TRUE(f.sink.events.contains(1003));
    EXPECT_TRUE(f.sink.events.contains(1033));
    EXPECT_TRUE(f.protocol.calls.contains("WriteLensData"));
}

// ---- the automatic capture ----------------------------------------------------------------------

TEST(CameraAlignmentWizard, AutomaticCaptureArrivesNeverArrivesOrDisconnects)
{
    // The tick bounds are loose where the number of polls depends on when the first query is made,
    // and tight enough to tell the ways of ending apart.
    struct Case
    {
        const char* what;
        std::deque<std::pair<float, float>> positions;
        bool answers;
        std::deque<bool> connected;
        bool arrived;
        int minTicks, maxTicks;
    };
    const Case cases[] = {
        // Arrives within the controller's rounding.
        {"arrives", {{10, 10}, {200, 50}, {499.999f, 100.001f}}, true, {true}, true, 2, 3},
        // Moves but never reaches the target: ends on the time bound.
        {"never arrives", {}, true, {true}, false, 20, 40},
        // No answers: five failures.
        {"silent", {}, false, {true}, false, 3, 6},
        // The connection drops after the first pass.
        {"disconnects", {{10, 10}, {20, 20}, {30, 30}}, true, {true, false}, false, 2, 3},
    };
    for (const Case& c : cases) {
        CatFixture f;
        f.protocol.name = QStringLiteral("Tarnix 2 / Core");
        f.protocol.positionAnswer = c.answers;
        f.protocol.connectedScript = c.connected;
        if (std::string(c.what) == "never arrives") {
            // The head wanders along the diagonal and keeps changing its position, so it neither
            // arrives nor stands still. A hundred entries are more than the 40 ticks allowed, so
            // the script does not reach its repeating end.
            for (int i = 0; i < 100; ++i)
                f.protocol.positions.push_back({float(i), float(i)});
        } else {
            f.protocol.positions = c.positions;
        }
        auto w = f.Wizard();
        w->readyForCapture(true);
        w->AutoTarnixCapture();
        // The trailing 0 is the wait flag: the move is sent without waiting for it, which is why
        // the wizard has to poll the position afterwards.
        EXPECT_TRUE(f.protocol.calls.contains("SendRawCommand G21\nG0 X500 Y100 Z50 F3000 0")) << c.what;
        EXPECT_TRUE(w->AutoCaptureRunning());
        int ticks = 0;
        // The limit of 100 turns a wait that never ends into a failed check instead of a hanging
        // test.
        while (w->AutoCaptureRunning() && ticks < 100) {
            // Each turn is one poll, followed by a step of 500 on the clock. The 20 to 40 ticks of
            // the case that never arrives thus stand for 10000 to 20000.
            w->AutoTick();
            f.now += 500;
            ++ticks;
        }
        EXPECT_FALSE(w->AutoCaptureRunning()) << c.what;
        EXPECT_GE(ticks, c.minTicks) << c.what;
        EXPECT_LE(ticks, c.maxTicks) << c.what;
        EXPECT_EQ(w->AutoArrived(), c.arrived) << c.what;
        EXPECT_TRUE(w->HeadMoved());
        // The still is requested whether or not the head arrived.
        EXPECT_TRUE(w->StillRequested()) << c.what;
        // The camera was ready from the start, so the still was asked for at once and nothing is
        // left waiting for a ready signal.
        EXPECT_FALSE(w->AutoCapturePending());
    }
    {
        // Camera not ready yet: the next ready signal takes the still.
        CatFixture f;
        f.protocol.name = QStringLiteral("Tarnix 2 / Core");
        f.protocol.positions = {{500, 100}};
        auto w = f.Wizard();
        // The head is at its target on the first poll, so the waiting ends after one tick while
        // the camera cannot deliver yet. The request must be held back, not dropped.
        w->readyForCapture(false);
        w->AutoTarnixCapture();
        w->AutoTick();
        EXPECT_FALSE(w->AutoCaptureRunning());
        EXPECT_FALSE(w->StillRequested());
        w->readyForCapture(true);
        EXPECT_TRUE(w->StillRequested());
    }
    {
        // Cancel stops the waiting at once.
        CatFixture f;
        f.protocol.name = QStringLiteral("Tarnix 2 / Core");
        // Neither position is the target, so the wait would go on if Cancel did not end it.
        f.protocol.positions = {{1, 1}, {2, 2}};
        auto w = f.Wizard();
        w->AutoTarnixCapture();
        w->on_pbCancel_clicked();
        EXPECT_FALSE(w->AutoCaptureRunning());
        EXPECT_EQ(w->result(), QDialog::Rejected);
    }
}

// ---- the target job -----------------------------------------------------------------------------

TEST(CameraAlignmentJob, PlacementFollowsScaleAndMirror)
{
    // The bed's centre is (200, 150) and the markers lie 90 mm from it in x and y at 100 %: marker
    // 1 at (110, 240), marker 3 at (290, 60). At 136 % the distance is 122.4, giving 77.6 and
    // 272.4. Mirroring turns x into 400 - x.
    struct Case
    {
        int percent;
        bool mirrorX;
        QPointF m1, m3;
    };
    const Case cases[] = {
        {100, false, {110, 240}, {290, 60}},
        {136, false, {77.6, 272.4}, {322.4, 27.6}},
        {100, true, {290, 240}, {110, 60}},
    };
    for (const Case& c : cases) {
        CatFixture f;
        f.state.preferences->MirrorX = c.mirrorX;
        auto w = f.Wizard();
        w->Form()->sbScale->setValue(c.percent);
        w->on_pbFrame_clicked();
        ASSERT_TRUE(w->TargetLoaded());
        const auto m = f.PlacedMarkers();
        ASSERT_EQ(m.size(), 4u);
        // Two opposite corners fix position, scale and mirroring; the other two share their
        // coordinates.
        EXPECT_NEAR(m[0].x(), c.m1.x(), 1e-3);
        EXPECT_NEAR(m[0].y(), c.m1.y(), 1e-3);
        EXPECT_NEAR(m[2].x(), c.m3.x(), 1e-3);
        EXPECT_NEAR(m[2].y(), c.m3.y(), 1e-3);
    }
    // Frame twice after a scale change: placed once at the new scale.
    CatFixture f;
    auto w = f.Wizard();
    w->Form()->sbScale->setValue(100);
    w->on_pbFrame_clicked();
    w->Form()->sbScale->setValue(136);
    w->on_pbFrame_clicked();
    w->on_pbFrame_clicked();
    const auto m = f.PlacedMarkers();
    EXPECT_NEAR(m[0].x(), 77.6, 1e-3);
    // The user's project is closed for the first placement only. The new scale replaces the target
    // inside the wizard's own project, and the third Frame finds it already in place.
    EXPECT_EQ(f.hookCalls.count("closeProject"), 1);
    EXPECT_EQ(f.hookCalls.count("frame"), 3);
    // Frame restores the switch; the origin mode is the placement's,
    // "Absolute Coords".
    EXPECT_EQ(f.origin, 2);
    EXPECT_TRUE(f.cutSelected);
    // The layers carry the form's values.
    w->Form()->sbFillPower->setValue(33);
    w->Form()->sbLineSpeed->setValue(120);
    w->Form()->cbAirAssist->setChecked(true);
    w->on_pbFrame_clicked();
    // Layer 0 takes the fill values and layer 1 the line values. The single power field sets both
    // the lower and the upper power.
    EXPECT_FLOAT_EQ(GetCutSetting(0, false)->GetSubLayer().maxPower, 33.0f);
    EXPECT_FLOAT_EQ(GetCutSetting(0, false)->GetSubLayer().minPower, 33.0f);
    EXPECT_FLOAT_EQ(GetCutSetting(1, false)->GetSubLayer().speed, 120.0f);
    EXPECT_TRUE(GetCutSetting(1, false)->GetSubLayer().runBlower);
    // The wizard leaves a new empty project behind.
    w.reset();
    // Destroying the wizard closes the target's project first and then opens an empty one, so the
    // calibration target does not stay behind as the user's work.
    EXPECT_EQ(f.hookCalls.mid(f.hookCalls.size() - 2), QStringList({"closeProject", "newProject"}));
    EXPECT_EQ(f.state.document->GetFirstShape(), nullptr);
}

TEST(CameraAlignmentJob, FailedPlacementRunsNothing)
{
    CatFixture f;
    // As if the user cancelled when asked to close the project. Everything after that has to stop,
    // with the layers and the document untouched.
    f.closeAnswer = false;
    auto doc = MakeOwned<Document>();
    f.state.document = std::move(doc);
    Document* user = f.state.document.get();
    // The form is set to 91 below, so a layer written too early would differ from this value.
    const float before = GetCutSetting(0, false)->GetSubLayer().maxPower;
    auto w = f.Wizard();
    w->Form()->sbFillPower->setValue(91);
    w->on_pbFrame_clicked();
    w->on_pbStart_clicked();
    EXPECT_FALSE(w->TargetLoaded());
    EXPECT_EQ(f.state.document.get(), user);
    EXPECT_FALSE(f.hookCalls.contains("frame"));
    EXPECT_FALSE(f.hookCalls.contains("start"));
    EXPECT_FLOAT_EQ(GetCutSetting(0, false)->GetSubLayer().maxPower, before);
    w.reset();
    // No target was placed, so the project still belongs to the user and closing the wizard must
    // not replace it.
    EXPECT_FALSE(f.hookCalls.contains("newProject"));
}

TEST(CameraAlignmentJob, StartSetsOptionsForTheJobAndRestoresThem)
{
    // The rotary rows differ in who keeps the rotary on: the user by answering "No", or the
    // machine by refusing to switch it off. The refusal stops the job; the user's "No" does not.
    struct Case
    {
        const char* what;
        bool rotary;
        QString answer;
        bool offWorks;
        bool started;
    };
    const Case cases[] = {
        {"plain", false, "Yes", true, true},
        {"rotary off", true, "Yes", true, true},
        {"rotary kept", true, "No", true, true},
        {"rotary refused", true, "Yes", false, false},
    };
    for (const Case& c : cases) {
        CatFixture f;
        f.protocol.rotaryOn = c.rotary;
        f.protocol.rotaryOffWorks = c.offWorks;
        f.boxes.answer = c.answer;
        // Each preference starts at the opposite of what the job needs, so a missing change and a
        // missing restore both show up.
        PreferenceValues* prefs = f.state.preferences.Values();
        prefs->Optimize_OptimizeCuts = false;
        prefs->Optimize_CutPriority = true;
        prefs->ShowLaserPosition = true;
        prefs->SimpleMode = true;
        auto w = f.Wizard();
        // Seen during the hand-over.
        QStringList during;
        bool rotaryDuring = false;
        // Assigned after the wizard was built, which works because the start hook looks the
        // function up in the fixture at the time of the call.
        f.OnStart = [&] {
            Document* d = f.state.document.get();
            rotaryDuring = f.protocol.rotaryOn;
            during << QString::number(prefs->Optimize_OptimizeCuts) << QString::number(prefs->Optimize_CutPriority)
                   << QString::number(prefs->ShowLaserPosition) << QString::number(prefs->SimpleMode)
                   << QString::number(d->optimizeSettings.reduceTravel) << QString::number(d->optimizeSettings.byLayer)
                   << QString::number(d->optimizeSettings.byPriority) << QString::number(d->materialHeight)
                   << QString::number(f.supportHeight) << QString::number(f.cutSelected)
                   << QString::number(f.optimize) << QString::number(f.origin);
        };
        w->GoToPage(2);
        w->Form()->sbMatThickness->setValue(3);
        // The user's options differ from the job's.
        w->on_pbFrame_clicked();
        // Fetched after Frame, as the placement replaced the document. Start finds the target
        // loaded and keeps this document, so the pointer stays valid for the checks at the end.
        Document* doc = f.state.document.get();
        doc->optimizeSettings.reduceTravel = false;
        doc->optimizeSettings.byLayer = 2;
        doc->optimizeSettings.byPriority = 1;
        doc->materialHeight = 1.5f;
        w->on_pbStart_clicked();
        EXPECT_EQ(f.hookCalls.contains("start"), c.started) << c.what;
        if (c.started) {
            // In the order collected above: optimizing on, cut priority, laser position and simple
            // mode off; travel reduced, layer order -1, priority order 0; material height 3 from
            // the form; support height 0; cut-selected off, optimize on, origin mode 2.
            EXPECT_EQ(during, QStringList({"1", "0", "0", "0", "1", "-1", "0", "3", "0", "0", "1", "2"})) << c.what;
            EXPECT_EQ(rotaryDuring, c.rotary && c.answer == "No") << c.what;
        }
        if (c.rotary) {
            EXPECT_TRUE(f.boxes.titles.contains("Rotary mode enabled")) << c.what;
        }
        // One box asks whether to switch the rotary off; if the machine refuses, a second one with
        // the same title reports it. Frame, clicked before, asks nothing, or the count would be
        // higher.
        EXPECT_EQ(f.boxes.titles.count("Rotary mode enabled"), c.rotary ? (c.offWorks ? 1 : 2) : 0) << c.what;
        // Everything as before, whether the job started or not.
        EXPECT_FALSE(prefs->Optimize_OptimizeCuts) << c.what;
        EXPECT_TRUE(prefs->Optimize_CutPriority) << c.what;
        EXPECT_TRUE(prefs->ShowLaserPosition) << c.what;
        EXPECT_TRUE(prefs->SimpleMode) << c.what;
        EXPECT_FALSE(doc->optimizeSettings.reduceTravel) << c.what;
        EXPECT_EQ(doc->optimizeSettings.byLayer, 2) << c.what;
        EXPECT_EQ(doc->optimizeSettings.byPriority, 1) << c.what;
        EXPECT_FLOAT_EQ(doc->materialHeight, 1.5f) << c.what;
        EXPECT_DOUBLE_EQ(f.supportHeight, 7.0) << c.what;
        EXPECT_TRUE(f.cutSelected) << c.what;
        EXPECT_FALSE(f.optimize) << c.what;
        // The placement chose "Absolute Coords" before the options were noted.
        EXPECT_EQ(f.origin, 2) << c.what;
    }
}

TEST(CameraAlignmentJob, HeadButtonsMoveToBedPointsAndJog)
{
    CatFixture f;
    auto w = f.Wizard();
    // The bed is 400 x 300 with y growing to the back, so back left is (0, 300), front right (400,
    // 0) and the middle of the right edge (400, 150). A jog moves 20 mm along one axis.
    w->on_pbBL_clicked();
    w->on_pbFR_clicked();
    w->on_pbMR_clicked();
    w->on_pb_XNeg_clicked();
    w->on_pb_YPos_clicked();
    EXPECT_EQ(f.hookCalls, QStringList({"moveTo 0 300", "moveTo 400 0", "moveTo 400 150", "jogBy -20 0 0",
                                        "jogBy 0 20 0"}));
    // Without a protocol they are disabled and say why.
    auto none = f.Wizard(false);
    EXPECT_FALSE(none->Form()->pbBL->isEnabled());
    // The tooltip is where a disabled button tells its reason.
    EXPECT_FALSE(none->Form()->pbStart->toolTip().isEmpty());
}

// ---- end to end: target, synthetic camera, clicks, overlay --------------------------------------

namespace {

// Pattern units are bed millimetres with y pointing to the front (rows).
constexpr double kCatPpu = 4.0;

// The bed with dark discs at the given physical marker centres.
FlatPattern CatBed(const std::vector<QPointF>& markers, double w, double h)
{
    FlatPattern p;
    p.pixelsPerUnit = kCatPpu;
    // Row 0 is the back edge, so y is turned round as h - y. On a 400 x 300 bed the picture is
    // 1600 x 1200, and a marker at (110, 240) lands at column 440, row 240.
    p.picture = cv::Mat(int(h * kCatPpu), int(w * kCatPpu), CV_8UC1, cv::Scalar(235));
    for (const QPointF& m : markers) {
        const cv::Point c(int(std::lround(m.x() * kCatPpu)), int(std::lround((h - m.y()) * kCatPpu)));
        // A filled disc of 6 mm radius with a thin ring of 10.5 mm around it. The search for the
        // disc has to stay inside that ring.
        cv::circle(p.picture, c, int(6 * kCatPpu), cv::Scalar(20), cv::FILLED, cv::LINE_AA);
        cv::circle(p.picture, c, int(10.5 * kCatPpu), cv::Scalar(20), 2, cv::LINE_AA);
    }
    return p;
}

// The dark centroid within `radius` pixels of (u, v).
bool CatCentroid(const QImage& img, double u, double v, double radius, double& cu, double& cv_)
{
    // Averages the positions of the dark pixels in a square window. Parts of the window outside
    // the picture are skipped, so a mark near the edge can still be found.
    double sx = 0, sy = 0, sw = 0;
    for (int y = int(v - radius); y <= int(v + radius); ++y) {
        if (y < 0 || y >= img.height())
            continue;
        const uchar* line = img.constScanLine(y);
        for (int x = int(u - radius); x <= int(u + radius); ++x) {
            if (x < 0 || x >= img.width())
                continue;
            // Halfway between the ink at 20 and the bed at 235; a pixel counts fully or not at
            // all.
            const double wgt = line[x] < 128 ? 1.0 : 0.0;
            sx += wgt * x;
            sy += wgt * y;
            sw += wgt;
        }
    }
    // Fewer than 10 dark pixels are taken as noise. The outputs stay unset then, so the caller
    // must look at the return value.
    if (sw < 10)
        return false;
    cu = sx / sw;
    cv_ = sy / sw;
    return true;
}

// The captured picture through the wizard: marker clicks at the exact
// projected centres (marker 1 first), then Next to the end, which stores the
// alignment.
void CatAlignWith(CameraAlignmentWizard& w, const QImage& shot, const cv::Matx33d& homography,
                  const std::vector<QPointF>& physical, double bedHeight)
{
    // A failed ASSERT leaves this function only, not the test that called it, which is why the
    // callers ask HasFatalFailure() afterwards.
    w.GoToPage(3);
    w.processCapturedImage(11, shot);
    w.on_pbNext_clicked();
    ASSERT_EQ(w.CurrentPage(), 5);
    for (const QPointF& m : physical) {
        // The homography expects y measured from the back, hence bedHeight - y. Dividing by the
        // third component is what applies the perspective.
        const cv::Vec3d p = homography * cv::Vec3d(m.x(), bedHeight - m.y(), 1);
        CatClick(w, p[0] / p[2], p[1] / p[2]);
    }
    // Four entries also prove that no click was taken as moving an earlier marker.
    ASSERT_EQ(w.Form()->bmPreview->markers.size(), 4);
    w.on_pbNext_clicked();
    ASSERT_EQ(w.CurrentPage(), 6);
    w.on_pbNext_clicked();
}

// Where the dark spot near bed point `m` lies in the overlay, in bed
// millimetres: the overlay sits at the work area's centre plus its offset,
// its rows run from the back to the front.
bool CatFindOnOverlay(const OverheadOverlay::Result& r, double W, double H, const QPointF& m, double searchMm,
                      QPointF& found)
{
    // The expected pixel is found from the bed point's distance to the overlay's centre. With no
    // offset, a 400 x 300 bed and 5 pixels per mm, (110, 240) lies 450 pixels left of the centre
    // and 450 above it.
    const double pxPerMm = r.dotsPerMeter / 1000.0;
    const double u = (m.x() - (W / 2 + r.dx)) * pxPerMm + r.image.width() / 2.0;
    const double v = r.image.height() / 2.0 - (m.y() - (H / 2 + r.dy)) * pxPerMm;
    double cu = 0, cvv = 0;
    if (!CatCentroid(r.image, u, v, searchMm * pxPerMm, cu, cvv))
        return false;
    // The same two formulas solved for the bed point, so the difference from m is an error in
    // millimetres.
    found = QPointF((cu - r.image.width() / 2.0) / pxPerMm + W / 2 + r.dx,
                    (r.image.height() / 2.0 - cvv) / pxPerMm + H / 2 + r.dy);
    return true;
}

} // namespace

TEST(CameraAlignmentEndToEnd, StoredMapPutsEveryMarkerWhereTheJobPlacedIt)
{
    for (const bool mirror : {false, true}) {
        CatFixture f;
        f.state.preferences->MirrorX = mirror;
        const double W = f.device.Width;
        const double H = f.device.Height;
        auto w = f.Wizard();
        w->Form()->sbScale->setValue(120);
        w->on_pbFrame_clicked();
        const auto placed = f.PlacedMarkers();
        ASSERT_EQ(placed.size(), 4u);
        // Where the machine burns them: a mirrored device flips the design's X.
        std::vector<QPointF> physical;
        // Marker 1 at 120 % is placed at x = 308 under mirroring and burned at 400 - 308 = 92, the
        // same spot as without it. So both runs must give the same physical picture.
        for (const QPointF& p : placed)
            physical.push_back(mirror ? QPointF(W - p.x(), p.y()) : p);

        // The camera looks down at the bed centre, a little tilted.
        const cv::Matx33d lens(2000, 0, 1296, 0, 2000, 972, 0, 0, 1);
        SyntheticCamera camera(cv::Size(2592, 1944), lens, {0, 0, 0, 0, 0}, false);
        const cv::Matx33d toCentre(1, 0, -W / 2, 0, 1, -H / 2, 0, 0, 1);
        const cv::Matx33d scale(5.2, 0.15, 0, -0.1, 5.0, 0, 0, 0, 1);
        const cv::Matx33d tilt(1, 0, 0, 0, 1, 0, 2e-4, -1e-4, 1);
        const cv::Matx33d toPicture(1, 0, 1296, 0, 1, 972, 0, 0, 1);
        // Applied from right to left: the bed's centre goes to the origin, so that scaling and
        // tilting act around it, and the result moves to the picture's centre. (200, 150) thus
        // ends at (1296, 972). At about 5 pixels per mm the bed takes some 2080 by 1500 pixels and
        // fits.
        const cv::Matx33d homography = toPicture * tilt * scale * toCentre;
        const cv::Mat picture = camera.RenderHomography(CatBed(physical, W, H), homography, false);
        const QImage shot = GreyPicture(picture);

        CatAlignWith(*w, shot, homography, physical, H);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(f.device.Settings.contains("inversePerspective"));

        // The dock's overlay from the stored calibration.
        CameraCalibration stored;
        // Reads back from the device what the wizard stored, so writing and reading are tested
        // together.
        stored.ReadJson(&f.device);
        cv::Mat frame(shot.height(), shot.width(), CV_8UC1);
        // Copied row by row because a QImage may pad its rows, while this matrix has none.
        for (int y = 0; y < shot.height(); ++y)
            std::copy_n(shot.constScanLine(y), shot.width(), frame.ptr<uchar>(y));
        OverheadOverlay::Params params;
        params.workWidth = W;
        params.workHeight = H;
        const OverheadOverlay::Result r = OverheadOverlay::Build(frame, cv::Size(2592, 1944), stored, params);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        for (int i = 0; i < 4; ++i) {
            QPointF found;
            // A window of 7 mm covers the 6 mm disc, and its corners reach 9.9 mm, just short of
            // the ring at 10.5 mm. A larger window would pick up parts of the ring.
            ASSERT_TRUE(CatFindOnOverlay(r, W, H, physical[i], 7.0, found)) << "marker " << i + 1;
            EXPECT_NEAR(found.x(), physical[i].x(), 0.5) << "mirror " << mirror << " marker " << i + 1;
            EXPECT_NEAR(found.y(), physical[i].y(), 0.5) << "mirror " << mirror << " marker " << i + 1;
        }
    }
}

TEST(CameraAlignmentEndToEnd, OverlayFromAPictureOfHalfTheSizeKeepsEveryGridDot)
{
    // Aligned at 2592 x 1944 without a lens record (nothing says which
    // picture size the map was made for but the alignment itself), then the
    // camera delivers 1296 x 972; later a lens is calibrated at yet another
    // size. The overlay must stay where the bed is in every case.
    for (const bool laterLens : {false, true}) {
        SCOPED_TRACE(laterLens ? "lens calibrated later at 1920 x 1080" : "no lens record");
        // Without lens data the wizard opens on page 0, which Next does not leave; CatAlignWith
        // jumps to page 3 itself.
        CatFixture f(false);
        const double W = f.device.Width;
        const double H = f.device.Height;
        auto w = f.Wizard();
        w->Form()->sbScale->setValue(120);
        w->on_pbFrame_clicked();
        const std::vector<QPointF> physical = f.PlacedMarkers();
        ASSERT_EQ(physical.size(), 4u);

        // The bed: the target's markers and a dot every 50 mm away from them.
        FlatPattern bed = CatBed(physical, W, H);
        std::vector<QPointF> dots;
        for (double x = 50; x < W; x += 50)
            for (double y = 50; y < H; y += 50) {
                bool free = true;
                // The dots are later searched in a window whose corners reach 14.1 mm. A marker's
                // ring ends 10.8 mm from its centre, so a distance above 25 mm keeps it out.
                for (const QPointF& m : physical)
                    free = free && std::hypot(m.x() - x, m.y() - y) > 25;
                if (!free)
                    continue;
                dots.emplace_back(x, y);
                const cv::Point c(int(std::lround(x * kCatPpu)), int(std::lround((H - y) * kCatPpu)));
                cv::circle(bed.picture, c, int(3 * kCatPpu), cv::Scalar(20), cv::FILLED, cv::LINE_AA);
            }
        // The grid has 7 x 5 = 35 points and the four nearest to the markers drop out, which
        // leaves 31. The check guards against a loop that quietly tests next to nothing.
        ASSERT_GE(dots.size(), 15u);

        // An off-centre camera under a strong keystone.
        const cv::Matx33d toCentre(1, 0, -W / 2, 0, 1, -H / 2, 0, 0, 1);
        const cv::Matx33d scale(5.0, 0.2, 0, -0.15, 4.8, 0, 0, 0, 1);
        const cv::Matx33d tilt(1, 0, 0, 0, 1, 0, 3e-4, -2e-4, 1);
        const cv::Matx33d toPicture(1, 0, 1250, 0, 1, 1000, 0, 0, 1);
        const cv::Matx33d full = toPicture * tilt * scale * toCentre;
        // Halving after the projection gives the same view of the bed with half the pixels. The
        // lens of the small camera below is halved in the same way.
        const cv::Matx33d half = cv::Matx33d(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1) * full;
        const cv::Matx33d lens(2000, 0, 1296, 0, 2000, 972, 0, 0, 1);
        const cv::Mat picture =
            SyntheticCamera(cv::Size(2592, 1944), lens, {0, 0, 0, 0, 0}, false).RenderHomography(bed, full, false);
        const QImage shot = GreyPicture(picture);

        CatAlignWith(*w, shot, full, physical, H);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(f.device.Settings.contains("inversePerspective"));
        // The picture size is stored with the map, because the map is in pixels of that size and
        // has to be rescaled for the smaller frame.
        EXPECT_EQ(f.device.Settings.value("alignmentSizeX").toInt(), 2592);
        EXPECT_EQ(f.device.Settings.value("alignmentSizeY").toInt(), 1944);
        if (laterLens) {
            // A size with another aspect ratio: if the overlay took it for the size the map was
            // made at, the dots would land in the wrong places.
            f.device.Settings["cameraSizeX"] = 1920;
            f.device.Settings["cameraSizeY"] = 1080;
        }

        const cv::Mat small = SyntheticCamera(cv::Size(1296, 972), cv::Matx33d(1000, 0, 648, 0, 1000, 486, 0, 0, 1),
                                              {0, 0, 0, 0, 0}, false)
                                  .RenderHomography(bed, half, false);
        CameraCalibration stored;
        stored.ReadJson(&f.device);
        OverheadOverlay::Params params;
        params.workWidth = W;
        params.workHeight = H;
        const OverheadOverlay::Result r = OverheadOverlay::Build(small, small.size(), stored, params);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        for (const QPointF& m : dots) {
            QPointF found;
            // The markers fix the map at four points, so the dots between and outside them show
            // whether it holds over the whole bed.
            ASSERT_TRUE(CatFindOnOverlay(r, W, H, m, 10.0, found)) << m.x() << "," << m.y();
            EXPECT_NEAR(found.x(), m.x(), 0.5) << "dot " << m.x() << "," << m.y();
            EXPECT_NEAR(found.y(), m.y(), 0.5) << "dot " << m.x() << "," << m.y();
        }
    }
}
