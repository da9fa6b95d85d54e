// The head-mounted camera alignment: the clicks on a synthetic picture of
// the target grid, what the steps derive from them and write, and the
// target pattern of page 0.
#include "camera/headcameraalignmentwizard.h"

#include "devicecore/deviceprofile.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/textshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/bitmapinteractionwidget.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "ui_headcameraalignmentwizard.h"

#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>

namespace {

// Takes the place of the main widget in AppState and keeps a record of the custom events sent to
// it, so a test can count them.
class HcwEventSink : public QWidget
{
public:
    QList<int> events;
    bool event(QEvent* e) override
    {
        // The range is half open: QEvent::User up to User + 99 is recorded and consumed by
        // returning true. Every other event goes on to QWidget, which needs it to work as a
        // widget.
        if (e->type() >= QEvent::User && e->type() < QEvent::User + 100) {
            // QEvent::User is 1000, so the list holds the plain type number: an event of type User
            // + 3 is kept as 1003.
            events << int(e->type()) - QEvent::User + 1000;
            return true;
        }
        return QWidget::event(e);
    }
};

// The camera's view of the target: `scale` px/mm, turned by `turn` degrees,
// the target's centre `shiftX`, `shiftY` pixels from the picture's centre.
struct HcwView
{
    // 640 x 480 pixels at 12 px/mm show about 53 x 40 mm. The 50 mm grid therefore runs off the
    // top and bottom of the picture, and the corner markers of step 6 have to stay on a smaller
    // rectangle.
    int w = 640;
    int h = 480;
    double scale = 12.0;
    double turn = 5.0;
    double shiftX = 14.0;
    double shiftY = -9.0;

    // Target millimetres (v towards the rear) to view coordinates (column,
    // minus row), as a user's zoomed-in click would place them: to a
    // quarter pixel.
    QPointF View(double u, double v) const
    {
        // Turn, scale, then shift. Rows grow downwards while v grows towards the rear, hence the
        // minus in the row. With the defaults, (0, 0) gives column 334 and row 231, returned as
        // (334, -231); (3.125, 0) gives 371.36 and 227.73, returned as (371.25, -227.75).
        const double a = turn * M_PI / 180.0;
        const double c = w / 2.0 + shiftX + scale * (u * std::cos(a) - v * std::sin(a));
        const double r = h / 2.0 + shiftY - scale * (u * std::sin(a) + v * std::cos(a));
        // Rounding to quarter pixels moves a point by up to 0.125 px on each axis. The tolerances
        // of the tests have to leave room for that.
        return QPointF(std::round(c * 4) / 4, -std::round(r * 4) / 4);
    }
    QImage Picture() const
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        // 17 lines each way, 3.125 mm apart, from -25 to 25 mm. The line i = 0 passes through the
        // target's centre.
        for (int i = -8; i <= 8; ++i) {
            const double k = i * 3.125;
            const QPointF a = View(k, -25), b = View(k, 25), c = View(-25, k), d = View(25, k);
            // View() returns minus the row, while QPainter counts rows downwards from zero, so y
            // is negated back before drawing.
            p.drawLine(QPointF(a.x(), -a.y()), QPointF(b.x(), -b.y()));
            p.drawLine(QPointF(c.x(), -c.y()), QPointF(d.x(), -d.y()));
        }
        return image;
    }
};

struct HcwFixture
{
    AppState state;
    DeviceProfile device;
    HcwEventSink sink;
    // Borrowed pointer: state.protocol owns the object, and this one is for reading the recorded
    // calls and setting the answers.
    RecordingProtocol* machine = nullptr;
    QList<QPointF> jogs;
    QStringList hookCalls;
    // These two flags play the check boxes of the main window. The hooks below set them and hand
    // back the former value.
    bool cutSelected = true;
    bool optimize = false;
    // Texts of the message boxes raised so far, in order. An empty list means that the wizard had
    // nothing to complain about.
    QStringList boxes;
    std::unique_ptr<HeadCameraAlignmentWizard> wizard;
    HcwView view;

    HcwFixture()
    {
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        state.MainWidget = &sink;
        device.Name = QStringLiteral("Head");
        device.Width = 600;
        device.Height = 400;
        state.deviceProfile = &device;
        auto protocol = std::make_unique<RecordingProtocol>();
        protocol->headMoves = true;
        machine = protocol.get();
        // Ownership passes to the state together with a deleter. The raw pointer has to be taken
        // before release(), as the unique_ptr is empty afterwards.
        state.protocol = Owned<Protocol>(protocol.release(), [](Protocol* p) { delete p; });
        // Answers each box at once with 0, so no test stops to wait for a user. The lambda holds
        // `this`, which is why the destructor has to take it out again.
        SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call.text;
            return 0;
        });
        MakeWizard();
    }
    ~HcwFixture()
    {
        // The wizard goes first, while the hooks' targets, the sink and the responder it may still
        // use are alive.
        wizard.reset();
        SetMessageBoxResponder({});
        // The sink is declared after the state and so is destroyed before it; the state must not
        // keep pointing at it.
        state.MainWidget = nullptr;
    }
    // Can be called again to replace the wizard, as the height test does: the constructor has
    // already made one before a test can change the machine's answers or the device.
    void MakeWizard()
    {
        HeadCameraWizardHooks hooks;
        // Records the jog without moving anything, so the picture stays as it was until a test
        // changes `view` and hands over a new one.
        hooks.jogBy = [this](float dx, float dy, float speed) {
            jogs << QPointF(double(dx), double(dy));
            hookCalls << QStringLiteral("jogBy speed %1").arg(speed);
        };
        // Writes down the preferences and both check boxes as they are during the call. The wizard
        // puts them back afterwards, so this is the one place where the forced values can be seen.
        // The three digits after "opt=" are optimize, allow reverse and reduce travel.
        hooks.outputShapeList = [this](QList<Shape*>& shapes, const Rect2&, int mode, QWidget*) {
            const PreferenceValues* p = state.preferences.Values();
            hookCalls << QStringLiteral("output %1 shapes=%2 opt=%3%4%5 laser=%6 simple=%7 cutSel=%8 optBox=%9")
                             .arg(mode)
                             .arg(shapes.size())
                             .arg(p->Optimize_OptimizeCuts)
                             .arg(p->Optimize_AllowReverse)
                             .arg(p->Optimize_ReduceTravel)
                             .arg(p->ShowLaserPosition)
                             .arg(p->SimpleMode)
                             .arg(cutSelected)
                             .arg(optimize);
        };
        hooks.frameBounds = [this](const Rect2& b) {
            hookCalls << QStringLiteral("frame %1 %2 %3 %4").arg(b.x).arg(b.y).arg(b.w).arg(b.h);
        };
        hooks.refreshHeightBoxes = [this] { hookCalls << QStringLiteral("refreshHeightBoxes"); };
        // Returns the value from before the change, as the caller needs it to restore the box
        // later.
        hooks.setCutSelectedChecked = [this](bool on) {
            const bool was = cutSelected;
            cutSelected = on;
            return was;
        };
        hooks.setOptimizeChecked = [this](bool on) {
            const bool was = optimize;
            optimize = on;
            return was;
        };
        wizard = std::make_unique<HeadCameraAlignmentWizard>(nullptr, hooks);
        wizard->SetDeviceProfile(&device);
    }
    Ui::HeadCameraAlignmentWizard* ui() const { return wizard->Form(); }
    void Click(const QPointF& p)
    {
        QPointF q = p;
        wizard->on_image_doubleClicked(q);
    }
    // Returns a copy, so a list taken before a click can be compared with the one after it.
    QVector<QPointF> Markers() const { return ui()->bmPreview->markers; }
    // Page 1 with the first picture and a camera that is ready.
    void ToCameraPage()
    {
        wizard->on_pbNext_clicked();
        // The first picture gives the wizard its picture size and its first marker, so it has to
        // come before any click.
        wizard->processCapturedImage(1, view.Picture());
        wizard->readyForCapture(true);
    }
    // Steps 1 to 5 clicked on the grid; ends at step 5.
    void ClickGrid()
    {
        ToCameraPage();
        wizard->on_pbNext_clicked();  // 1
        // Each click belongs to the step that the Next before it has opened: here the target's
        // centre, then one and two grid lines along u, then one and two along negative v, towards
        // the front.
        Click(view.View(0, 0));
        wizard->on_pbNext_clicked();  // 2
        Click(view.View(3.125, 0));
        wizard->on_pbNext_clicked();  // 3
        Click(view.View(6.25, 0));
        wizard->on_pbNext_clicked();  // 4
        Click(view.View(0, -3.125));
        wizard->on_pbNext_clicked();  // 5
        // Leaves step 5 clicked but not confirmed, so a test can still replace this point before
        // it presses Next.
        Click(view.View(0, -6.25));
    }
};

// Goes through QVariant so that booleans, numbers and strings can all be compared as text: true
// reads "true", 1 reads "1", and an absent key gives an empty string.
QString HcwSetting(const DeviceProfile& d, const char* key)
{
    return d.Settings.value(QLatin1String(key)).toVariant().toString();
}

} // namespace

TEST(HeadCameraAlignmentWizard, ClicksOnTheGridGiveScaleTurnAndOffsetAndFinishWritesThem)
{
    HcwFixture f;
    f.ClickGrid();
    ASSERT_EQ(f.wizard->Step(), 5);
    EXPECT_EQ(f.ui()->lblInstructions->text(),
              "Instructions:\nDouble-click to align the marker with the new grid location.");
    f.wizard->on_pbNext_clicked();  // 6
    ASSERT_EQ(f.wizard->Step(), 6);
    // Two grid lines are 6.25 mm, or 75 px. Rounding both ends can change that by 0.25 px, about
    // 0.33 percent, which stays within the 0.5 percent allowed.
    EXPECT_NEAR(f.wizard->ScaleX(), f.view.scale, f.view.scale * 0.005);
    EXPECT_NEAR(f.wizard->ScaleY(), f.view.scale, f.view.scale * 0.005);
    // The same 0.25 px across a length of 75 px turns the line by about 0.19 degrees, just under
    // the limit.
    EXPECT_NEAR(f.wizard->Rotation(), f.view.turn, 0.2);
    // Step 0 sent the head to the middle of the 600 x 400 area.
    EXPECT_TRUE(f.machine->calls.contains("MoveTo 300 200 0 1"));
    // 14 px / 12 px/mm is about 1.17 mm, and for Y -9 / 12 is -0.75 mm. The Y offset keeps the
    // sign of the picture's rows, so negative is up.
    EXPECT_NEAR(f.wizard->OffsetX(), f.view.shiftX / f.view.scale, 0.2);
    EXPECT_NEAR(f.wizard->OffsetY(), f.view.shiftY / f.view.scale, 0.2);
    // The head moved by the centre's distance from the picture centre.
    ASSERT_EQ(f.jogs.size(), 1);
    // Being the first entry also shows that no other hook ran during steps 0 to 5.
    EXPECT_EQ(f.hookCalls.first(), "jogBy speed 0");

    // Four markers on the largest grid rectangle that fits, outlined.
    const QVector<QPointF> m = f.Markers();
    ASSERT_EQ(m.size(), 4);
    EXPECT_TRUE(f.ui()->bmPreview->showOutline);
    EXPECT_GT(f.wizard->CornerX(), 0.0f);
    EXPECT_GT(f.wizard->CornerY(), 0.0f);
    // Markers use the click coordinates, column and minus row: x lies in 0 to 639 and y between 0
    // and -480, with -480 itself already off the picture.
    for (const QPointF& p : m) {
        EXPECT_GE(p.x(), 0);
        EXPECT_LT(p.x(), f.view.w);
        EXPECT_LE(p.y(), 0);
        EXPECT_GT(p.y(), -f.view.h);
    }
    // The head now sees the target in the middle; the user puts each marker
    // on its grid corner.
    f.view.shiftX = f.view.shiftY = 0;
    f.wizard->processCapturedImage(2, f.view.Picture());
    // CornerX and CornerY are half the rectangle's sides in millimetres, measured from the
    // target's centre.
    const float cx = f.wizard->CornerX(), cy = f.wizard->CornerY();
    // Rear left, rear right, front right, front left: the order of the marker list. The loops
    // below rely on it when they compare by index.
    const QPointF corners[] = {f.view.View(-cx, cy), f.view.View(cx, cy), f.view.View(cx, -cy), f.view.View(-cx, -cy)};
    // A click in step 6 moves a marker that is less than 20 px away, so this also shows that the
    // proposed markers were close to the true corners.
    for (const QPointF& c : corners)
        f.Click(c);
    const QVector<QPointF> placed = f.Markers();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(placed[i], corners[i]) << i;

    // Forgets the events of the earlier steps, so that the count below covers the change to step 7
    // alone.
    f.sink.events.clear();
    f.wizard->on_pbNext_clicked();  // 7
    ASSERT_EQ(f.wizard->Step(), 7);
    ASSERT_TRUE(f.wizard->PerspectiveReady());
    EXPECT_EQ(f.sink.events.count(1003), 1);
    EXPECT_EQ(HcwSetting(f.device, "mapScale"), "1");
    EXPECT_TRUE(f.device.Settings.contains(QStringLiteral("inversePerspective")));
    // The corners land on an upright rectangle of the measured scale.
    const cv::Mat& H = f.wizard->Perspective();
    // One scale serves both axes from here on: the mean of the two measured ones. Finish stores
    // the same mean as cameraScale.
    const double s = (f.wizard->ScaleX() + f.wizard->ScaleY()) / 2;
    for (int i = 0; i < 4; ++i) {
        // The matrix works on picture pixels with rows counted downwards, so the minus of the
        // click coordinates is taken off first.
        const cv::Mat p = (cv::Mat_<double>(3, 1) << corners[i].x(), -corners[i].y(), 1);
        const cv::Mat q = H * p;
        // A perspective result is homogeneous: both coordinates have to be divided by the third
        // one to become pixels.
        const double x = q.at<double>(0) / q.at<double>(2), y = q.at<double>(1) / q.at<double>(2);
        // Corners 0 and 3 are on the left, 0 and 1 at the top. With a scale of 12 and a corner
        // 12.5 mm out, for example, x would be 320 - 150 = 170 on the left and 470 on the right.
        EXPECT_NEAR(x, f.view.w / 2.0 + (i == 0 || i == 3 ? -1 : 1) * s * cx, 0.01);
        EXPECT_NEAR(y, f.view.h / 2.0 + (i < 2 ? -1 : 1) * s * cy, 0.01);
    }

    // A click in step 7 jogs there and marks the centre.
    f.jogs.clear();
    f.Click(QPointF(f.view.w / 2 + 24, -(f.view.h / 2 - 12)));
    ASSERT_EQ(f.jogs.size(), 1);
    // 24 columns right of the centre and 12 rows above it, at about 12 px/mm, make a jog of about
    // 2 mm in X and 1 mm in Y. Up in the picture is positive Y.
    EXPECT_NEAR(f.jogs[0].x(), 24 / s, 1e-3);
    EXPECT_NEAR(f.jogs[0].y(), 12 / s, 1e-3);
    // The marker goes to the picture's centre and not to the click, because the jog brings the
    // clicked spot there.
    EXPECT_EQ(f.Markers(), QVector<QPointF>({QPointF(320, -240)}));

    // Finish.
    f.wizard->on_pbNext_clicked();
    EXPECT_EQ(f.wizard->result(), QDialog::Accepted);
    EXPECT_EQ(HcwSetting(f.device, "isHeadCamera"), "true");
    EXPECT_NEAR(f.device.Settings.value("cameraScale").toDouble(), s, 1e-3);
    EXPECT_NEAR(f.device.Settings.value("cameraOffsetX").toDouble(), f.wizard->OffsetX(), 1e-4);
    EXPECT_NEAR(f.device.Settings.value("cameraOffsetY").toDouble(), f.wizard->OffsetY(), 1e-4);
    EXPECT_EQ(f.device.Settings.value("cameraResolutionX").toDouble(), 640.0);
    EXPECT_EQ(f.device.Settings.value("cameraResolutionY").toDouble(), 480.0);
    EXPECT_TRUE(f.boxes.isEmpty());
}

TEST(HeadCameraAlignmentWizard, StepSixClicksMoveOnlyAMarkerWithinReach)
{
    HcwFixture f;
    f.ClickGrid();
    f.wizard->on_pbNext_clicked();
    ASSERT_EQ(f.wizard->Step(), 6);
    const QVector<QPointF> start = f.Markers();
    // The reach is the picture width divided by 32, so it grows with the camera's resolution.
    const double reach = 640 / 32;  // 20 px
    // Exactly at the reach: nothing moves.
    f.Click(start[1] + QPointF(reach, 0));
    // The comparison is strict: a distance of exactly 20 px is already out of reach.
    EXPECT_EQ(f.Markers(), start);
    // Within it: that marker moves to the click.
    const QPointF near1 = start[1] + QPointF(reach - 0.5, 0);
    f.Click(near1);
    EXPECT_EQ(f.Markers()[1], near1);
    EXPECT_EQ(f.Markers()[0], start[0]);

    // Two markers within reach: the first in list order moves, even when
    // the second is nearer.
    QVector<QPointF> close = {QPointF(100, -100), QPointF(110, -100), QPointF(400, -300), QPointF(100, -300)};
    // Sets the markers directly, since two of them 10 px apart are needed, closer than the reach.
    f.ui()->bmPreview->markers = close;
    f.Click(QPointF(108, -100));
    // The click is 8 px from marker 0 and 2 px from marker 1. The search stops at the first marker
    // within 20 px, so marker 0 moves although marker 1 is nearer.
    EXPECT_EQ(f.Markers()[0], QPointF(108, -100));
    EXPECT_EQ(f.Markers()[1], QPointF(110, -100));
}

TEST(HeadCameraAlignmentWizard, StepsOffThePictureArePassedOverBothWays)
{
    HcwFixture f;
    f.ToCameraPage();
    f.wizard->on_pbNext_clicked();  // 1
    // The centre goes to the middle of the picture, which makes the doubled point easy to work
    // out.
    f.Click(QPointF(320, -240));
    f.wizard->on_pbNext_clicked();  // 2
    f.Click(QPointF(600, -240));    // doubled: 880, off the picture
    // Step 3 would expect the second grid line at twice the distance from the centre: 320 + 2 x
    // 280 = 880, beyond the width of 640. Next therefore goes from 2 straight to 4.
    f.wizard->on_pbNext_clicked();
    EXPECT_EQ(f.wizard->Step(), 4);
    f.wizard->on_pbBack_clicked();
    // Back applies the same test and skips step 3 as well, so the user does not land on a step
    // whose point cannot be seen.
    EXPECT_EQ(f.wizard->Step(), 2);
    // Back from step 0 returns to page 0.
    f.wizard->on_pbBack_clicked();
    f.wizard->on_pbBack_clicked();
    EXPECT_EQ(f.wizard->Step(), 0);
    f.wizard->on_pbBack_clicked();
    EXPECT_EQ(f.wizard->Page(), 0);
    EXPECT_FALSE(f.ui()->pbBack->isEnabled());
}

TEST(HeadCameraAlignmentWizard, PointsOnTheCentreAndCollapsedMarkersAreRefused)
{
    HcwFixture f;
    f.ClickGrid();
    // Q2 put on the centre: no scale; Next stays at step 5 with a message.
    f.Click(f.view.View(0, 0));
    f.wizard->on_pbNext_clicked();
    // Two points in the same place have no distance, so neither a scale nor an angle can be
    // derived from them.
    EXPECT_EQ(f.wizard->Step(), 5);
    ASSERT_EQ(f.boxes.size(), 1);
    // The refusal comes before anything is written, so the profile stays as it was.
    EXPECT_TRUE(f.device.Settings.isEmpty());

    // Four markers on one point: no perspective is stored.
    f.Click(f.view.View(0, -6.25));
    // After a refusal the same step goes on: a corrected click and another Next are enough,
    // without starting again.
    f.wizard->on_pbNext_clicked();
    ASSERT_EQ(f.wizard->Step(), 6);
    // Four equal points span no area, so no perspective can be solved from them.
    f.ui()->bmPreview->markers = QVector<QPointF>(4, QPointF(320, -240));
    f.wizard->on_pbNext_clicked();
    EXPECT_EQ(f.wizard->Step(), 6);
    // The count runs over the whole test: one message from step 5 and one from here.
    EXPECT_EQ(f.boxes.size(), 2);
    EXPECT_FALSE(f.wizard->PerspectiveReady());
    EXPECT_FALSE(f.device.Settings.contains(QStringLiteral("inversePerspective")));
}

TEST(HeadCameraAlignmentWizard, NextWaitsForACameraThatIsReady)
{
    HcwFixture f;
    f.wizard->on_pbNext_clicked();
    EXPECT_EQ(f.wizard->Page(), 1);
    EXPECT_EQ(f.ui()->cbCameras->itemText(0), "None");
    // Next is locked on the camera page until the camera reports that it is ready.
    EXPECT_FALSE(f.ui()->pbNext->isEnabled());
    f.wizard->readyForCapture(true);
    EXPECT_TRUE(f.ui()->pbNext->isEnabled());
    // The first picture puts one marker at its centre; later ones keep it.
    f.wizard->processCapturedImage(5, f.view.Picture());
    // Half of 640 x 480, with the row negated like the clicks.
    EXPECT_EQ(f.Markers(), QVector<QPointF>({QPointF(320, -240)}));
    f.Click(QPointF(10, -10));
    f.wizard->processCapturedImage(6, f.view.Picture());
    // A new picture must not reset the marker, or live pictures would undo the user's click.
    EXPECT_EQ(f.Markers(), QVector<QPointF>({QPointF(10, -10)}));
    // Jog buttons move by the distance box.
    f.ui()->sbDistance->setValue(4);
    f.ui()->pbLeft->click();
    f.ui()->pbYRear->click();
    // The list holds just the two button jogs, so the double-click before them moved the marker
    // and not the head. Left is negative X and rear is positive Y.
    EXPECT_EQ(f.jogs, QList<QPointF>({QPointF(-4, 0), QPointF(0, 4)}));
}

// ---- page 0: the target ----------------------------------------------------------------------

TEST(HeadCameraAlignmentTarget, ShapesTableMirroredAndNot)
{
    for (bool mirrorX : {false, true}) {
        SCOPED_TRACE(mirrorX ? "MirrorX" : "plain");
        HcwFixture f;
        // Has to be set before BuildTarget(), which places the labels and rings according to it.
        f.state.preferences->MirrorX = mirrorX;
        f.wizard->BuildTarget();
        const QList<Shape*>& s = f.wizard->TargetShapes();
        // 19 shapes: label "0", the first ring, labels "1" and "2", the other seven rings and
        // eight grid paths. The indices below depend on this order.
        ASSERT_EQ(s.size(), 1 + 1 + 2 + 7 + 8);
        ASSERT_EQ(f.wizard->TargetSettings().size(), 2);
        const CutSetting* grid = f.wizard->TargetSettings()[0];
        const CutSetting* labels = f.wizard->TargetSettings()[1];
        EXPECT_EQ(grid->GetSubLayer().type, CutType::Line);
        EXPECT_EQ(labels->GetSubLayer().type, CutType::Fill);
        EXPECT_EQ(grid->GetSubLayer().maxPower, 10.0f);
        EXPECT_EQ(grid->GetSubLayer().speed, 50.0f);
        EXPECT_EQ(labels->priority, 1);

        // Order: "0", ring 1, "1", "2", rings 2..8, eight grid paths.
        struct Label
        {
            int index;
            const char* text;
            float x, y;
        };
        // Positions around the centre (300, 200) with 3.125 mm between lines: "1" is at 300 +
        // 3.125 + 0.75 = 303.875 and "2" at 200 - 3.125 + 0.5 = 197.375.
        const Label plain[] = {{0, "0", 300, 201}, {2, "1", 303.875f, 201}, {3, "2", 300.25f, 197.375f}};
        // Mirrored, the small X offsets change sign, 300 + 3.125 - 0.75 = 302.375 and 300 - 0.25 =
        // 299.75, and "2" moves to the other side of the centre, 200 + 3.125 + 0.5 = 203.625.
        const Label mirrored[] = {{0, "0", 300, 201}, {2, "1", 302.375f, 201}, {3, "2", 299.75f, 203.625f}};
        for (const Label& l : mirrorX ? mirrored : plain) {
            auto* t = dynamic_cast<TextShape*>(s[l.index]);
            ASSERT_TRUE(t) << l.text;
            EXPECT_EQ(t->text, l.text);
            EXPECT_EQ(t->height, 4.0f);
            EXPECT_EQ(t->alignH, 1);
            EXPECT_EQ(t->alignV, 1);
            EXPECT_EQ(t->layer, labels);
            EXPECT_NEAR(t->transform.dx, l.x, 1e-4) << l.text;
            EXPECT_NEAR(t->transform.dy, l.y, 1e-4) << l.text;
        }
        // The rings are not contiguous: labels "1" and "2" take places 2 and 3, between the first
        // ring and the second.
        const int rings[] = {1, 4, 5, 6, 7, 8, 9, 10};
        for (int k = 0; k < 8; ++k) {
            auto* e = dynamic_cast<EllipseShape*>(s[rings[k]]);
            ASSERT_TRUE(e) << k;
            // Radii run from 3.125 to 25 mm. With MirrorX both are negative, which leaves the
            // circle the same size, so code reading them must not expect positive values.
            EXPECT_FLOAT_EQ(e->rx, (k + 1) * 3.125f * (mirrorX ? -1 : 1));
            EXPECT_FLOAT_EQ(e->ry, e->rx);
            EXPECT_EQ(e->transform.dx, 300.0f);
            EXPECT_EQ(e->transform.dy, 200.0f);
            EXPECT_EQ(e->layer, grid);
        }
        // The grid: 2 + 7 x 4 segments, 50 mm long, not mirrored.
        int segments = 0;
        for (int i = 0; i < 8; ++i) {
            auto* p = dynamic_cast<PathShape*>(s[11 + i]);
            ASSERT_TRUE(p) << i;
            // The first path is the cross through the centre, two lines. The others hold the lines
            // at +v and -v in both directions, four lines.
            EXPECT_EQ(p->prims.Size(), i == 0 ? 2 : 4);
            segments += p->prims.Size();
            const float v = i * 3.125f;
            // A prim stores indices into the path's vertices and not positions, so each end has to
            // be looked up there.
            auto start = [&](int k) { return p->verts[p->prims[k].p0].Pos(); };
            auto end = [&](int k) { return p->verts[p->prims[k].p1].Pos(); };
            // Path coordinates are relative to the target's centre, so they run from -25 to 25 and
            // not around (300, 200).
            EXPECT_EQ(start(0), Point2(v, -25));
            EXPECT_EQ(end(0), Point2(v, 25));
            for (int k = 0; k < p->prims.Size(); ++k) {
                EXPECT_FLOAT_EQ((end(k) - start(k)).Length(), 50.0f);
                EXPECT_EQ(p->verts[p->prims[k].p0].C0(), Point2(1, 0));
                EXPECT_EQ(p->verts[p->prims[k].p1].C1(), Point2(1, 0));
            }
            if (i > 0) {
                EXPECT_EQ(start(3), Point2(25, v));
            }
        }
        EXPECT_EQ(segments, 30);
        const Rect2& b = f.wizard->TargetBounds();
        // 300 - 25 = 275 and 200 - 25 = 175, with 50 mm sides. The outermost ring and the grid
        // reach equally far and the labels lie inside, so mirroring does not change the bounds.
        EXPECT_NEAR(b.x, 275, 0.01);
        EXPECT_NEAR(b.y, 175, 0.01);
        EXPECT_NEAR(b.w, 50, 0.01);
        EXPECT_NEAR(b.h, 50, 0.01);
    }
}

TEST(HeadCameraAlignmentTarget, OutputForcesTheJobOptionsAndRestoresThem)
{
    HcwFixture f;
    PreferenceValues* p = f.state.preferences.Values();
    // Apart from ReduceTravel, which is on already, the options start opposite to what the job
    // needs, so both the forcing and the restoring show.
    p->Optimize_OptimizeCuts = false;
    p->Optimize_AllowReverse = false;
    p->Optimize_ReduceTravel = true;
    p->ShowLaserPosition = true;
    p->SimpleMode = true;
    f.cutSelected = true;
    f.optimize = false;
    f.ui()->pbPreview->click();
    f.ui()->pbStartAlign->click();
    // Preview sends mode 4 and start sends mode 1, with the same shapes and forced options in
    // both.
    EXPECT_EQ(f.hookCalls, QStringList({"output 4 shapes=19 opt=111 laser=0 simple=0 cutSel=0 optBox=1",
                                        "output 1 shapes=19 opt=111 laser=0 simple=0 cutSel=0 optBox=1"}));
    // Read after both jobs: the user's own settings have to survive a preview as well as a real
    // start.
    EXPECT_FALSE(p->Optimize_OptimizeCuts);
    EXPECT_FALSE(p->Optimize_AllowReverse);
    EXPECT_TRUE(p->Optimize_ReduceTravel);
    EXPECT_TRUE(p->ShowLaserPosition);
    EXPECT_TRUE(p->SimpleMode);
    EXPECT_TRUE(f.cutSelected);
    EXPECT_FALSE(f.optimize);
    // Without Z control the heights are left alone and hidden.
    EXPECT_TRUE(f.ui()->grpHeightControl->isHidden());
    EXPECT_EQ(p->SupportHeight, 10.0f);

    f.hookCalls.clear();
    f.ui()->pbFrameAlign->click();
    // The frame gets the target's bounds as left, front, width and height, without going through
    // the output hook.
    EXPECT_EQ(f.hookCalls, QStringList({"frame 275 175 50 50"}));
}

TEST(HeadCameraAlignmentTarget, HeightsGoToTheJobOnlyWithAbsoluteZ)
{
    for (bool relativeOnly : {false, true}) {
        SCOPED_TRACE(relativeOnly);
        HcwFixture f;
        // The fixture has already built a wizard with the machine's default answers, so these take
        // effect through the MakeWizard() below.
        f.machine->answers[QStringLiteral("SupportsZAxis")] = true;
        f.machine->answers[QStringLiteral("SupportsSupportHeight")] = true;
        f.machine->answers[QStringLiteral("SupportsMaterialHeight")] = true;
        f.device.SetBool(QStringLiteral("EnableZ"), true);
        f.device.SetBool(QStringLiteral("RelativeZOnly"), relativeOnly);
        f.state.preferences->SupportHeight = 12.0f;
        f.state.document->materialHeight = 3.0f;
        f.MakeWizard();
        // isHidden() and not isVisible(): the wizard is not shown here, so isVisible() would be
        // false in both cases.
        EXPECT_EQ(f.ui()->grpHeightControl->isHidden(), relativeOnly);
        if (!relativeOnly) {
            EXPECT_DOUBLE_EQ(f.ui()->sbSupportHeight->value(), 12.0);
            EXPECT_DOUBLE_EQ(f.ui()->sbMaterialHeight->value(), 3.0);
        }
        // Setting a value works on hidden boxes too. The relative case thus shows that the values
        // are ignored and not merely out of the user's reach.
        f.ui()->sbSupportHeight->setValue(20);
        f.ui()->sbMaterialHeight->setValue(5);
        f.ui()->pbStartAlign->click();
        // With absolute Z, 20 and 5 replace 12 and 3 when the job starts; with relative Z the old
        // heights remain.
        EXPECT_EQ(f.state.preferences->SupportHeight, relativeOnly ? 12.0f : 20.0f);
        EXPECT_EQ(f.state.document->materialHeight, relativeOnly ? 3.0f : 5.0f);
        // The main window's height boxes are refreshed just when the heights behind them have
        // changed.
        EXPECT_EQ(f.hookCalls.contains("refreshHeightBoxes"), !relativeOnly);
    }
}
