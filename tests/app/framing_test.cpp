// Framing from the window: what the Frame buttons hand to the machine (the
// rectangle or the hull, speed, power and whether the laser is lit) and the
// boxes when there is nothing to frame, against a machine that records it.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/arrayshape.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/joboutputoptions.h"
#include "gcode/gcoderesources.h"
#include "gcode/protocol_grbl.h"
#include "gcode/soundeffect.h"
#include "layers/devicelayers.h"
#include "layers/layertablebuilder.h"
#include "machine/frameadvanced.h"
#include "machine/framecontinuous.h"
#include "machine/movelaserwidget.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "support/testtime.h"
#include "ui_mainwindow.h"

namespace {

// Records the frames it is asked to trace.
class FramingRecorder : public RecordingProtocol
{
public:
    // Writes the whole call as one line that tests compare exactly. The rectangle comes first as
    // position and size and the two bools turn into 0 or 1, so a box at 10,10 sized 20 by 20
    // begins "ShowFrame 10,10 20x20" and an unlit frame ends "keep=0 wait=0".
    bool ShowFrame(const Rect2& bounds, const JobOutputOptions& options, float speed, float power, bool keepLaserOn,
                   bool wait) override
    {
        calls << QStringLiteral("ShowFrame %1,%2 %3x%4 speed=%5 power=%6 keep=%7 wait=%8")
                     .arg(bounds.x)
                     .arg(bounds.y)
                     .arg(bounds.w)
                     .arg(bounds.h)
                     .arg(speed)
                     .arg(power)
                     .arg(keepLaserOn)
                     .arg(wait);
        frameOptions = options;
        return frameAnswer;
    }
    bool ShowTightFrame(const QVector<Point2>& polygon, const JobOutputOptions& options, float speed, float power,
                        bool keepLaserOn, bool wait) override
    {
        // Only the number of points goes into the text. The points themselves are kept in
        // `outline`, where a test can compare them with a tolerance instead of as printed floats.
        calls << QStringLiteral("ShowTightFrame %1 points speed=%2 power=%3 keep=%4 wait=%5")
                     .arg(polygon.size())
                     .arg(speed)
                     .arg(power)
                     .arg(keepLaserOn)
                     .arg(wait);
        outline = polygon;
        frameOptions = options;
        return frameAnswer;
    }
    bool SupportsContinuousFrame() override { return Answer("SupportsContinuousFrame", true); }
    bool SupportsTestFire() override { return true; }
    // The power is put into the bytes so that a test can recognise them when they come back
    // through SendRawCommand: a power of 7 gives "FIRE 7".
    QByteArray TestFireOn(float power) override { return "FIRE " + QByteArray::number(power); }
    bool SendRawCommand(const QByteArray& command, bool) override
    {
        calls << QStringLiteral("SendRawCommand ") + QString::fromLatin1(command);
        return true;
    }
    QVector<Point2> outline;
    JobOutputOptions frameOptions;
    bool frameAnswer = true;
};

// The recorder made last. It does not own it: the factory gives the object away and keeps only
// this address, so it is valid no longer than the protocol's owner keeps the protocol.
FramingRecorder* frameRecorder = nullptr;

std::unique_ptr<Protocol> MakeFramingRecorder()
{
    auto p = std::make_unique<FramingRecorder>();
    p->name = QStringLiteral("GRBL");
    // Taken before the pointer is returned. Moving the unique_ptr out leaves the object where it
    // is, so the address stays good.
    frameRecorder = p.get();
    return p;
}

// TearDown registers this one under "GRBL" again, so that later tests in the same process do not
// get a recorder.
std::unique_ptr<Protocol> MakeFramingGrbl() { return std::make_unique<Protocol_GRBL>(); }

// A main window connected to a FramingRecorder, with one 400 by 300 device and message boxes that
// answer themselves. Some tests call TearDown and SetUp by hand to get a fresh window; the members
// of the fixture survive that, so those tests clear `titles` and `texts` themselves.
class Framing : public ::testing::Test
{
public:
    void SetUp() override
    {
        RegisterAppResources();
        // Starts from an empty settings folder, so that nothing saved by an earlier test is read.
        // The preferences below must be on disk before the window is made.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        {
            Preferences prefs;
            auto d = std::make_unique<DeviceProfile>();
            d->Name = "GRBL";
            d->DisplayName = "Recorder";
            d->Width = 400;
            d->Height = 300;
            d->ConnectionType = kConnNone;
            prefs.DeviceList.push_back(std::move(d));
            // No device is chosen yet. Device 0 is picked further down, once the recording factory
            // is registered, so that the refresh of the device list creates a recorder.
            prefs.DefaultDevice = -1;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        // Each box is answered with its default button, so none waits for a user. Title and text
        // are added together and share an index in the two lists.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            titles << call.title;
            texts << call.text;
            return call.defaultButton;
        });
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(SetProtocolFactory("GRBL", &MakeFramingRecorder));
        state.preferences->DefaultDevice = 0;
        w->RefreshDeviceList();
        ASSERT_TRUE(frameRecorder);
        // The protocol starts from a timer a moment after its connection.
        ASSERT_TRUE(WaitUntil([this] { return !w->ProtocolStartPending(); }, 10000));
        // Drops what was recorded while the protocol started, so that a test sees only the calls
        // it causes.
        frameRecorder->calls.clear();
        if (!state.layerTable)
            BuildLayerTable();
        LoadDeviceCutSettings();
        ui = w->Form();
        // Each item carries its number as data, so index 2 stands for mode 2 as long as the combo
        // box was empty before. The frame options are later checked for that same 2.
        for (int mode = 0; mode < 3; ++mode)
            ui->cbCutOrigin->addItem(QString::number(mode), mode);
        ui->cbCutOrigin->setCurrentIndex(2);
        // The window asks this function for the held keys, so a test changes `modifiers` and needs
        // no real keyboard. The value is read at each call, not copied here.
        w->SetModifierSeam([this] { return modifiers; });
        move = w->findChild<MoveLaserWidget*>();
        ASSERT_TRUE(move);
        SetMoveSpeed(20.0f);
        ASSERT_TRUE(state.deviceProfile);
        // The Move panel's fire power comes from the device.
        state.deviceProfile->SetFloat("LaserFire_Power", 7.0f);
    }

    // The Move panel's jog speed (mm/s), as the panel shows it.
    void SetMoveSpeed(float speed)
    {
        // The preference has to be set first, because the panel then reloads its jog settings from
        // it.
        state.preferences->MoveJogSpeed = speed;
        move->LoadJogSettings();
    }

    void TearDown() override
    {
        // The window goes first, while the recorder's address and the message box responder are
        // still in place for anything it does on closing.
        w.reset();
        frameRecorder = nullptr;
        SetProtocolFactory("GRBL", &MakeFramingGrbl);
        SetMessageBoxResponder(previousBox);
    }

    // Looked up on each call and not stored, so that it is right again after a test has set up a
    // second time.
    CutSetting* Layer() { return GetCutSetting(0, false); }

    // Adds a rectangle given by its lowest corner and its size. RectShape is given half sizes and
    // is moved to its centre: 10, 10, 20, 20 gives halves of 10 and a centre at 20,20, covering 10
    // to 30 both ways. The document owns the shape; the returned pointer is only for use.
    Shape* AddBox(float x, float y, float width, float height)
    {
        auto r = std::make_unique<RectShape>(width / 2, height / 2);
        r->SetTransform(Matrix2x3::FromTranslation(Point2(x + width / 2, y + height / 2)));
        r->layer = Layer();
        Shape* s = r.get();
        state.document->AddShape(std::move(r), true);
        // click() does nothing on a disabled button, so the buttons must know about the new shape
        // before a test presses one.
        w->UpdateJobButtons();
        return s;
    }

    // The recorded frames and sends in order, without other calls such as GenerateCuts. An empty
    // result therefore also shows that no raw command went out.
    QStringList Frames() const { return frameRecorder->calls.filter(QRegularExpression("^(ShowFrame|ShowTightFrame|Send)")); }

    // Declared before the window, so that it is destroyed after it.
    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    MessageBoxResponder previousBox;
    QStringList titles;
    QStringList texts;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    MoveLaserWidget* move = nullptr;
};

} // namespace

TEST_F(Framing, TheFrameIsLitOnlyWhenTheFireButtonAsks)
{
    struct Case
    {
        const char* name;
        bool fireEnable;
        bool frameEnable;
        bool fireDown;
        Qt::KeyboardModifiers held;
        float speed;
        const char* frame;
    };
    // Power is 7 only if test fire is enabled for the device, Fire is down, and either Shift is
    // held or framing with the laser is on. The other rows each miss one of these and expect 0.
    // The last row changes the speed to show that it comes from the panel.
    const Case cases[] = {
        {"fire up", true, true, false, Qt::ShiftModifier, 20, "ShowFrame 10,10 20x20 speed=20 power=0 keep=0 wait=0"},
        {"fire down, no shift", true, false, true, Qt::NoModifier, 20,
         "ShowFrame 10,10 20x20 speed=20 power=0 keep=0 wait=0"},
        {"fire down with shift", true, false, true, Qt::ShiftModifier, 20,
         "ShowFrame 10,10 20x20 speed=20 power=7 keep=0 wait=0"},
        {"fire down, framing with the laser", true, true, true, Qt::NoModifier, 20,
         "ShowFrame 10,10 20x20 speed=20 power=7 keep=0 wait=0"},
        {"test fire off for the device", false, true, true, Qt::ShiftModifier, 20,
         "ShowFrame 10,10 20x20 speed=20 power=0 keep=0 wait=0"},
        {"the Move panel's speed", false, false, false, Qt::NoModifier, 35,
         "ShowFrame 10,10 20x20 speed=35 power=0 keep=0 wait=0"},
    };
    AddBox(10, 10, 20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frameRecorder->calls.clear();
        state.deviceProfile->SetBool("LaserFire_Enable", c.fireEnable);
        state.deviceProfile->SetBool("LaserFrame_Enable", c.frameEnable);
        // The panel is loaded from the profile, so this follows the two SetBool calls. All cases
        // share one window, and each one sets every input again.
        w->LoadLaserFireSettings(state.deviceProfile);
        move->SetFireChecked(c.fireDown);
        modifiers = c.held;
        SetMoveSpeed(c.speed);
        ui->pbFrame->click();
        EXPECT_EQ(Frames(), QStringList{c.frame});
        EXPECT_EQ(frameRecorder->frameOptions.originMode, 2);
    }
    EXPECT_TRUE(titles.isEmpty()) << titles.join("|").toStdString();

    // The test patterns' frame fires again afterwards while Fire is down.
    frameRecorder->calls.clear();
    move->SetFireChecked(true);
    // Of the two rectangles the second is traced, at the speed of 30 given here. The command sent
    // afterwards carries the Move panel's fire power of 7 and not the 3 given here.
    w->FrameBounds(Rect2(0, 0, 50, 50), Rect2(5, 5, 10, 10), 30.0f, 3.0f, true);
    EXPECT_EQ(Frames(), QStringList({"ShowFrame 5,5 10x10 speed=30 power=0 keep=0 wait=0", "SendRawCommand FIRE 7"}));
}

TEST_F(Framing, NothingToFrameIsReportedAndNothingIsSent)
{
    struct Case
    {
        const char* name;
        // Gets the fixture when it runs, because the window and its form are replaced after the
        // table is built.
        std::function<void(Framing&)> setUp;
        bool hull;
        const char* title;
    };
    const Case cases[] = {
        {"layer not output", [](Framing& t) { t.Layer()->doOutput = false; }, false, "No Layers set to Output"},
        {"cut selected, nothing selected", [](Framing& t) { t.ui->cbCutSelected->setChecked(true); }, false,
         "Nothing Selected"},
        {"hull, cut selected, nothing selected", [](Framing& t) { t.ui->cbCutSelected->setChecked(true); }, true,
         "Nothing Selected"},
        {"hull, layer not framed", [](Framing& t) { t.Layer()->frame = false; }, true, "No Layers set to Output"},
        {"machine not reachable",
         [](Framing&) {
             frameRecorder->answers["CanSend"] = false;
             frameRecorder->ConfigureConnection(nullptr);
         },
         false, "No device found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `titles` is cleared between the two calls, so boxes from closing the old window are
        // dropped while an unexpected one from the new window would fail the case.
        TearDown();
        titles.clear();
        SetUp();
        AddBox(10, 10, 20, 20);
        // Runs after the box is added, so there is something to frame and only the case's own
        // change can prevent it.
        c.setUp(*this);
        if (c.hull)
            ui->pbOFrame->click();
        else
            ui->pbFrame->click();
        EXPECT_EQ(titles, QStringList{c.title});
        EXPECT_TRUE(Frames().isEmpty()) << Frames().join("|").toStdString();
    }

    // Shapes wholly outside the machine, left out by the start-from mode.
    TearDown();
    titles.clear();
    texts.clear();
    SetUp();
    state.preferences->DiscardOutOfBoundsShapes = true;
    // The box spans x from 390 to 430 and crosses the right edge of the 400 wide workspace.
    AddBox(390, 10, 40, 20);
    ui->pbOFrame->click();
    EXPECT_EQ(titles, QStringList{"No Layers set to Output"});
    // The title is the same as for a layer that is not output, so only the text tells the two
    // reasons apart.
    EXPECT_TRUE(texts.value(0).contains("outside the workspace boundary")) << texts.value(0).toStdString();
    EXPECT_TRUE(Frames().isEmpty());

    // An empty document frames nothing and says nothing.
    TearDown();
    titles.clear();
    SetUp();
    ui->pbFrame->click();
    ui->pbOFrame->click();
    EXPECT_TRUE(titles.isEmpty());
    EXPECT_TRUE(Frames().isEmpty());
}

TEST_F(Framing, HullFramesTheOutlineOfTheOutput)
{
    AddBox(10, 10, 20, 20);
    AddBox(50, 10, 10, 20);
    ui->pbOFrame->click();
    // Together the boxes cover x 10 to 60 and y 10 to 30. Their inner corners at x 30 and 50 lie
    // on the edges of that outline and drop out, which leaves four corners and the first one
    // repeated.
    ASSERT_EQ(Frames(), QStringList{"ShowTightFrame 5 points speed=20 power=0 keep=0 wait=0"});
    // Start at the largest x and y, counter-clockwise, closed.
    const QVector<Point2> expected = {{60, 30}, {10, 30}, {10, 10}, {60, 10}, {60, 30}};
    // Stops the test on a wrong size, since the loop indexes both lists.
    ASSERT_EQ(frameRecorder->outline.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(frameRecorder->outline[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(frameRecorder->outline[i].y, expected[i].y, 1e-3) << i;
    }
}

TEST_F(Framing, HullOfASelectedArrayMemberCoversOnlyTheSelectedMembers)
{
    Shape* near = AddBox(10, 10, 10, 10);
    Shape* far = AddBox(200, 200, 10, 10);
    auto array = std::make_unique<ArrayShape>();
    array->AddSources({near, far});
    array->grid.numCols = 2;
    array->BindSources();
    ArrayShape* raw = array.get();
    state.document->AddShape(std::move(array), true);
    raw->Refresh(true);

    ui->cbCutSelected->setChecked(true);
    near->selected = 1;
    // Only the near member is selected, neither the array nor the far member.
    w->SetSelection({near});
    ui->pbOFrame->click();
    ASSERT_EQ(Frames().size(), 1) << titles.join("|").toStdString();
    // Lower than any coordinate here, so the first point replaces it.
    float maxX = -1e9f;
    float maxY = -1e9f;
    for (const Point2& p : frameRecorder->outline) {
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // The member and its copy one column over (the columns are as wide as
    // both members: 205 apart); nothing of the far member, which lies 200
    // higher.
    EXPECT_NEAR(maxX, 225.0f, 1e-3);
    // The near member ends at y 20. Had the far one been included, this would be at least 210.
    EXPECT_NEAR(maxY, 20.0f, 1e-3);
}

TEST_F(Framing, ContinuousFramingAndGalvoLiveFramingOpenTheirDialogs)
{
    AddBox(10, 10, 20, 20);
    QStringList seen;
    // A modal dialog keeps click() from returning, so this timer, which runs inside the dialog's
    // own event loop, notes what is open and closes it.
    QTimer closer;
    int ticks = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // A continuous dialog that has traced nothing is left open for 19 ticks and closed on the
        // 20th, about 200 ms, so one that never frames cannot hang the test.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Continuous framing gets time to see the head at rest.
            if (auto* continuous = qobject_cast<FrameContinuous*>(d))
                if (continuous->FramesTraced() == 0 && ++ticks < 20)
                    return;
            ticks = 0;
            seen << d->metaObject()->className() + QString(":") + d->windowTitle();
            // Adds the number of shapes and whether Start is enabled, so one shape and an enabled
            // button read "1", "1" after the title.
            if (auto* advanced = qobject_cast<FrameAdvanced*>(d)) {
                seen << QString::number(advanced->ShapeCount());
                seen << QString::number(advanced->findChild<QPushButton*>("pbStart")->isEnabled());
            }
            d->reject();
        }
    });
    closer.start(10);

    state.deviceProfile->SetBool("ContinuousFrame", true);
    ui->pbFrame->click();
    EXPECT_EQ(seen, QStringList{"FrameContinuous:Framing"});
    // The frameRecorder's head stays put: at rest, the frame is traced again.
    ASSERT_FALSE(Frames().isEmpty());
    // The plain Frame button also goes through ShowTightFrame here. Only the first call is
    // compared, as the outline may be traced more than once before the dialog closes.
    EXPECT_EQ(Frames().first(), "ShowTightFrame 4 points speed=20 power=0 keep=0 wait=0");
    EXPECT_EQ(Frames().filter("ShowFrame").size(), 0);

    // A head that reports no position is never framed.
    frameRecorder->calls.clear();
    // No frame is traced now, so the closer waits out all its ticks, which gives a wrong frame
    // time to show up.
    frameRecorder->positionAnswer = false;
    seen.clear();
    ui->pbFrame->click();
    EXPECT_EQ(seen, QStringList{"FrameContinuous:Framing"});
    EXPECT_TRUE(Frames().isEmpty());

    seen.clear();
    // ContinuousFrame is still on, so this also shows that a galvo gets live framing instead, from
    // both buttons.
    frameRecorder->answers["IsGalvo"] = true;
    ui->pbFrame->click();
    ui->pbOFrame->click();
    EXPECT_EQ(seen, QStringList({"FrameAdvanced:Live Framing", "1", "1", "FrameAdvanced:Live Framing", "1", "1"}));
    EXPECT_TRUE(titles.isEmpty()) << titles.join("|").toStdString();
}

// A galvo job run from the live framing dialog ends: with the device's
// "Play sound on job finished" on, the completion sound plays once; with it
// off, none. The sound plays where the program plays its sounds, and the
// file it names is shipped with the program as a sound.
TEST_F(Framing, AFinishedJobPlaysTheCompletionSoundWhenTheDeviceAsks)
{
    AddBox(10, 10, 20, 20);
    frameRecorder->answers["IsGalvo"] = true;
    QStringList played;
    const SoundEffectPlayer previous = SetSoundEffectPlayer([&played](const QString& source) { played << source; });
    // Puts the old player back however the test ends, a failed ASSERT included. It is declared
    // after `played` and so runs before that list is destroyed, which the player holds by
    // reference.
    struct RestorePlayer {
        SoundEffectPlayer player;
        ~RestorePlayer() { SetSoundEffectPlayer(player); }
    } restore{previous};

    // Start in the dialog; once its job has ended (the count went up), close.
    QTimer driver;
    // The repeat counter belongs to the class and not to one dialog, so the end of a job is seen
    // by comparing with the value from before Start.
    unsigned startCount = 0;
    bool started = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* d = qobject_cast<FrameAdvanced*>(QApplication::activeModalWidget());
        if (!d)
            return;
        if (!started) {
            // Set before the click, so that a tick arriving while the click is handled does not
            // press Start again.
            started = true;
            startCount = FrameAdvanced::RepeatCounter();
            QTest::mouseClick(d->findChild<QPushButton*>("pbStart"), Qt::LeftButton);
        } else if (FrameAdvanced::RepeatCounter() > startCount && !d->IsJobRunning()) {
            d->reject();
        }
    });
    driver.start(10);
    for (const bool wanted : {false, true}) {
        SCOPED_TRACE(wanted ? "sound on" : "sound off");
        state.deviceProfile->SetBool("PlayCompletionSound", wanted);
        // Lets the driver press Start in the next dialog too.
        started = false;
        frameRecorder->calls.clear();
        ui->pbFrame->click();
        EXPECT_TRUE(started);
        // Shows that a job was really generated, so the silence of the first run is not just a job
        // that never ran.
        EXPECT_FALSE(frameRecorder->calls.filter(QRegularExpression("^GenerateCuts")).isEmpty())
            << frameRecorder->calls.join('|').toStdString();
    }
    // Events are handled in the order they came: once the second job's sound
    // is there, the first job's end was handled too, and played nothing.
    ASSERT_TRUE(WaitUntil([&] { return !played.isEmpty(); }, 10000));
    QCoreApplication::processEvents();
    // One entry after two runs: the job with the sound off added none.
    EXPECT_EQ(played, QStringList{"qrc:/res/audio/JobCompleted.wav"});

    InitGCodeResources();
    // The player is given a qrc: URL, while QFile wants the form that starts with a colon, so the
    // first three letters are cut off.
    QFile sound(played.first().mid(3)); // ":/res/audio/..."
    ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << "the completion sound is not shipped";
    const QByteArray header = sound.read(44);
    // In a WAV file bytes 4 to 7 hold a size that varies with the sound, so the check skips them
    // and goes on at byte 8.
    EXPECT_TRUE(header.startsWith("RIFF") && header.mid(8, 8) == "WAVEfmt ");
    EXPECT_GT(sound.size(), 44 + 22050 / 10) << "a tenth of a second at least";
}
