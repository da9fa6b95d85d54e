// Starting a job from the window: the checks between a click and a job, the
// job modes, leaving out what lies outside the machine, the Z start and the
// bounds check, against a machine that records what it is asked.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <memory>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_grbl.h"
#include "layers/devicelayers.h"
#include "layers/layertablebuilder.h"
#include "platform/folders.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "support/testtime.h"
#include "ui_mainwindow.h"
#include "undo/undolist.h"

namespace {

// Runs a real MainWindow over a GRBL device whose protocol is a RecordingProtocol, then compares
// the message boxes shown, the calls recorded and the bytes handed over. SetUp leads from a saved
// preferences file to the window, then the swapped factory, then the chosen device; that order
// decides which protocol object gets made. A test sets up the recorder, the preferences or the
// layer, starts a job by a button or RunJobOutput, and reads boxes and recorder->calls. This
// pointer only borrows: the object belongs to state.protocol, and each run of the factory points
// it at a newer one.
RecordingProtocol* recorder = nullptr;

// Keeps the raw pointer before ownership moves to the caller, the only way the tests can reach the
// protocol they script.
std::unique_ptr<Protocol> MakeRecorder()
{
    auto p = std::make_unique<RecordingProtocol>();
    p->name = QStringLiteral("GRBL");
    recorder = p.get();
    return p;
}

// Goes back into the registry in TearDown. The registry is set through a free function and
// outlives the fixture, so without this later tests in the process would be given a recorder.
std::unique_ptr<Protocol> MakeGrbl() { return std::make_unique<Protocol_GRBL>(); }

// A box as the user saw it: its title, and the button pressed.
struct Box {
    QString title;
    QString text;
    // The label of the box's default button, stored whatever the responder then presses. A test
    // can so check what plain Enter would do while answering something else.
    QString defaultButton;
};

// Fixture for all tests here. The members state, w, boxes and answers are shared by the helpers;
// state is declared before w, so the window is destroyed first even without TearDown.
class JobStart : public ::testing::Test
{
public:
    void SetUp() override
    {
        RegisterAppResources();
        // Wipes what an earlier test left, so the window reads only the prefs.ini written below
        // and no saved file from before can satisfy a check.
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
            // No device is chosen yet. The recording factory is installed only after the window
            // exists, so a device picked here could be served by another factory; index 0 is set
            // later, just before RefreshDeviceList.
            prefs.DefaultDevice = -1;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        // Answers every box by its title. A title without an entry gives an empty label, indexOf
        // returns -1 and the default button is pressed; an entry that matches no button ends the
        // same way. The lambda captures this, so TearDown has to put the previous responder back.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes.append({call.title, call.text, call.buttons.value(call.defaultButton)});
            const int i = call.buttons.indexOf(answers.value(call.title));
            return i >= 0 ? i : call.defaultButton;
        });
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(SetProtocolFactory("GRBL", &MakeRecorder));
        state.preferences->DefaultDevice = 0;
        w->RefreshDeviceList();
        ASSERT_TRUE(recorder) << "the device's protocol was not made";
        // MakeRecorder overwrites the pointer each time it runs, so this equality shows that the
        // last recorder made is the one the application uses.
        ASSERT_EQ(state.protocol.get(), recorder);
        // The protocol starts from a timer a moment after its connection.
        ASSERT_TRUE(WaitUntil([this] { return !w->ProtocolStartPending(); }, 10000));
        // Drops what the protocol was asked while it started, so Called sees only what the test
        // itself caused.
        recorder->calls.clear();
        // The device's layers, as a project load or a new document makes them.
        if (!state.layerTable)
            BuildLayerTable();
        LoadDeviceCutSettings();
        ASSERT_TRUE(Layer());
        ui = w->Form();
        // Index and item data agree, so tests can choose a mode with setCurrentIndex. In the cases
        // below 0 is the head position, 1 the user origin and 2 absolute coordinates.
        for (int mode = 0; mode < 3; ++mode)
            ui->cbCutOrigin->addItem(QString::number(mode), mode);
        ui->cbCutOrigin->setCurrentIndex(2);
    }

    // The window goes first, while the recorder and the responders it may still use are in place.
    // Nulling the pointer matters too: the next SetUp checks it to prove that a new protocol was
    // made, and an old address would pass that check.
    void TearDown() override
    {
        w.reset();
        recorder = nullptr;
        SetProtocolFactory("GRBL", &MakeGrbl);
        SetMessageBoxResponder(previousBox);
        SetFileDialogResponder(nullptr);
    }

    CutSetting* Layer() { return GetCutSetting(0, false); }

    // A rectangle on layer 0 from (x, y) of the given size.
    Shape* AddBox(float x, float y, float width, float height)
    {
        // RectShape takes half sizes around its own origin, so the translation goes to the centre.
        // AddBox(10, 10, 20, 20) makes half sizes of 10, moves them to (20, 20) and covers 10 to
        // 30 on both axes.
        auto r = std::make_unique<RectShape>(width / 2, height / 2);
        r->SetTransform(Matrix2x3::FromTranslation(Point2(x + width / 2, y + height / 2)));
        r->layer = Layer();
        Shape* s = r.get();
        state.document->AddShape(std::move(r), true);
        // Refreshes the buttons after the document has changed, because click() on a disabled Qt
        // button does nothing and a test would see no job for the wrong reason.
        w->UpdateJobButtons();
        return s;
    }

    QStringList Titles() const
    {
        QStringList t;
        for (const Box& b : boxes)
            t << b.title;
        return t;
    }

    // Matches by prefix because recorded calls carry their arguments: "StartJob" finds "StartJob 6
    // bytes", and a longer prefix checks the arguments too.
    bool Called(const QString& prefix) const
    {
        for (const QString& c : recorder->calls)
            if (c.startsWith(prefix))
                return true;
        return false;
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    MessageBoxResponder previousBox;
    QList<Box> boxes;
    QMap<QString, QString> answers; // title -> button text
};

} // namespace

TEST_F(JobStart, EachStartCheckRefusesWithItsBoxOrStartsTheJob)
{
    struct Case {
        const char* name;
        std::function<void(JobStart&)> setUp;
        QString title;        // the one box shown, empty for none
        // Whether StartJob was called, not whether the machine took the job: the busy and
        // cancelled cases expect true although the transfer does not succeed.
        bool started;
    };
    const Case cases[] = {
        {"ready", [](JobStart&) {}, "", true},
        {"monitor off with the option on",
         [](JobStart& t) {
             t.w->SetMonitorAsleep(true);
             t.state.preferences->IgnoreStartIfMonitorOff = true;
         },
         "", false},
        {"monitor off with the option off", [](JobStart& t) { t.w->SetMonitorAsleep(true); }, "", true},
        {"a job runs", [](JobStart&) { recorder->answers["IsJobRunning"] = true; }, "", false},
        {"door open", [](JobStart&) { recorder->answers["IsDoorOpen"] = true; }, "Cannot start with door open",
         false},
        {"checklist declined",
         [](JobStart& t) {
             // No answer is given for this box, so the responder presses its default, and the
             // expected result shows that the default declines. The next case differs only by
             // answering "&Yes".
             t.state.deviceProfile->SetBool("Checklist", true);
             t.state.deviceProfile->Checklist = "Air on?";
         },
         "Confirm Start", false},
        {"checklist accepted",
         [](JobStart& t) {
             t.state.deviceProfile->SetBool("Checklist", true);
             t.state.deviceProfile->Checklist = "Air on?";
             t.answers["Confirm Start"] = "&Yes";
         },
         "Confirm Start", true},
        {"not connected, no device",
         [](JobStart&) {
             recorder->answers["CanSend"] = false;
             recorder->ConfigureConnection(nullptr);
         },
         "No device found", false},
        {"nothing set to output", [](JobStart& t) { t.Layer()->doOutput = false; }, "No Layers set to Output",
         false},
        {"machine data not made", [](JobStart&) { recorder->generateAnswer = false; }, "Job not generated", false},
        {"busy machine", [](JobStart&) { recorder->transferResult = Protocol::TransferFailed; }, "Transfer failed",
         true},
        {"cancelled hand-over", [](JobStart&) { recorder->transferResult = Protocol::TransferCancelled; }, "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each round tears down first and builds
        // anew; the framework's own TearDown then pairs with the last SetUp. A flag such as
        // doOutput or IsDoorOpen cannot reach the next case.
        TearDown();
        // SetUp does not empty these two members, so they are cleared by hand before the next
        // round.
        boxes.clear();
        answers.clear();
        SetUp();
        AddBox(10, 10, 20, 20);
        c.setUp(*this);
        ui->pbStart->click();
        // Joining the titles also catches a surplus box: two boxes give "A|B", which equals no
        // single title, and no box gives the empty string the silent cases expect.
        EXPECT_EQ(Titles().join("|").toStdString(), c.title.toStdString());
        EXPECT_EQ(Called("StartJob"), c.started) << recorder->calls.join(", ").toStdString();
        if (c.started) {
            EXPECT_EQ(recorder->started, recorder->data) << "the bytes GenerateCuts made, exactly";
        }
    }
}

TEST_F(JobStart, CutSelectedWithNothingSelectedOffersToTurnItOff)
{
    AddBox(10, 10, 20, 20);
    ui->cbCutSelected->setChecked(true);
    answers["Nothing Selected"] = "Turn off Cut Selected";
    ui->pbStart->click();
    ASSERT_EQ(Titles(), QStringList{"Nothing Selected"});
    EXPECT_EQ(boxes[0].defaultButton, "&Ok");
    EXPECT_FALSE(ui->cbCutSelected->isChecked());
    // The answer only clears the option; the same click does not go on to make the job.
    EXPECT_FALSE(Called("GenerateCuts"));
}

TEST_F(JobStart, EachModeMakesAndHandsOverWhatItShould)
{
    AddBox(10, 10, 20, 20);
    const QString saved = QDir(GetSettingsFolder()).filePath("job.gc");
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{saved}; });
    // The preview is answered from inside its own loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    // Repeats instead of firing once, since the moment the dialog opens is not known. Ticks
    // without a modal dialog find null and do nothing; without the timer a modal preview would
    // wait for a user and the test would hang.
    closer.start(20);
    const struct {
        int mode;
        QStringList calls;
    } cases[] = {
        {1, {"GenerateCuts file=0", "StartJob 6 bytes"}},
        {2, {"GenerateCuts file=0", "UploadFile 6 bytes upload=0"}},
        {3, {"GenerateCuts file=1"}},
        {4, {}},
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        w->RunJobOutput(c.mode);
        // Keeps only the calls that make or hand over data, so other questions put to the machine
        // do not disturb the comparison.
        QStringList made;
        for (const QString& call : recorder->calls)
            if (call.startsWith("GenerateCuts") || call.startsWith("StartJob") || call.startsWith("UploadFile"))
                made << call;
        EXPECT_EQ(made, c.calls) << c.mode;
        // The generating state has to be over once RunJobOutput returns, since the next mode runs
        // on the same window.
        EXPECT_FALSE(w->JobGenerating()) << c.mode;
    }
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), recorder->data);

    // Mode 0 builds the caller's plan and makes no data.
    recorder->calls.clear();
    CutBuilder plan;
    w->RunJobOutput(0, &plan);
    EXPECT_FALSE(Called("GenerateCuts"));
    EXPECT_FALSE(plan.shapes.isEmpty());
    // The boxes are not cleared anywhere in this test, so this covers all five modes at once.
    EXPECT_TRUE(Titles().isEmpty()) << Titles().join("|").toStdString();
}

TEST_F(JobStart, SendNumbersTheJobNameUpAndUploadsWithShift)
{
    AddBox(10, 10, 20, 20);
    state.deviceProfile->SetBool("AutoIncrementFilename", true);
    state.document->jobFileName = "JOB007";
    recorder->transferResult = Protocol::TransferFailed;
    // A programmatic click() carries no modifier keys, so Shift is supplied through the seam. It
    // is what turns the upload=0 seen for mode 2 into upload=1 here.
    w->SetModifierSeam([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    ui->pbSendFile->click();
    EXPECT_EQ(state.document->jobFileName, QByteArray("JOB008")) << "numbered up even when the upload fails";
    EXPECT_TRUE(Called("UploadFile 6 bytes upload=1"));
    EXPECT_EQ(Titles(), QStringList{"Transfer failed"});
}

TEST_F(JobStart, AbsoluteCoordsLeaveOutWhatLiesOutsideTheMachine)
{
    state.preferences->DiscardOutOfBoundsShapes = true;
    AddBox(10, 10, 20, 20);                 // inside
    AddBox(390, 10, 20, 20);                // straddles the right edge
    AddBox(500, 10, 20, 20);                // wholly outside
    auto group = std::make_unique<GroupShape>();
    // Each member is 10 mm wide, from half sizes of 5. The first covers x 40 to 50; the second
    // covers 395 to 405 and crosses the 400 mm edge, so only one member of the group may remain.
    for (float x : {40.0f, 395.0f}) {
        auto r = std::make_unique<RectShape>(5, 5);
        r->SetTransform(Matrix2x3::FromTranslation(Point2(x + 5, 105)));
        r->layer = Layer();
        group->AddChild(std::move(r), false);
    }
    state.document->AddShape(std::move(group), true);

    w->RunJobOutput(1);
    ASSERT_EQ(Titles(), QStringList{"Shapes crossing machine bounds"});
    EXPECT_EQ(boxes[0].defaultButton, "&Yes");
    EXPECT_EQ(recorder->planShapes, 2) << "the inside shape and the group's inside member";
    EXPECT_TRUE(Called("StartJob"));

    // Answering No to the crossing question sends nothing.
    boxes.clear();
    // The first run already recorded GenerateCuts, which would make the check below fail.
    recorder->calls.clear();
    recorder->rotaryOn = false;
    answers["Shapes crossing machine bounds"] = "&No";
    w->RunJobOutput(1);
    EXPECT_FALSE(Called("GenerateCuts"));
}

TEST_F(JobStart, ARotaryAxisHasNoEndSoNothingBeyondTheBedHeightIsLeftOut)
{
    state.preferences->DiscardOutOfBoundsShapes = true;
    recorder->rotaryOn = true;
    AddBox(10, 10, 20, 20);
    // Covers y 400 to 420 on a bed 300 high, yet it counts among the two planned shapes and brings
    // up no box.
    AddBox(10, 400, 20, 20);   // beyond the bed's height: on the cylinder
    w->RunJobOutput(1);
    EXPECT_TRUE(Titles().isEmpty()) << Titles().join("|").toStdString();
    EXPECT_EQ(recorder->planShapes, 2);
}

TEST_F(JobStart, NothingInsideTheMachineIsRefused)
{
    state.preferences->DiscardOutOfBoundsShapes = true;
    AddBox(500, 10, 20, 20);
    w->RunJobOutput(1);
    EXPECT_EQ(Titles(), QStringList{"No shapes in bounds"});
    EXPECT_FALSE(Called("GenerateCuts"));
}

TEST_F(JobStart, TheBoundsCheckPlacesTheJobWhereTheMachineWillCutIt)
{
    // A 20 mm square anchored at its lower left corner (AlignH 0, AlignV 2).
    state.preferences->SetAlignH(0);
    state.preferences->SetAlignV(2);
    AddBox(10, 10, 20, 20);
    struct Case {
        const char* name;
        int originMode;
        std::function<void()> machine;
        int mode;
        QString title;
    };
    // With the anchor at the lower left, the job starts at the origin or head and its place on the
    // canvas drops out: at x 395 the 20 mm square reaches 415, beyond the width of 400. At 0 it
    // would end at 20.
    const Case cases[] = {
        {"absolute, inside", 2, [] {}, 1, ""},
        {"user origin near the far corner", 1, [] { recorder->userOrigin[0] = 395; }, 1, "Cut out of bounds"},
        // The controller cannot tell its user origin: no check against a
        // made-up (0, 0).
        {"user origin unknown", 1,
         [] {
             recorder->userOrigin[0] = 395;
             recorder->userOriginAnswer = false;
         },
         1, ""},
        {"head position near the far corner", 0, [] { recorder->position[0] = 395; }, 1, "Cut out of bounds"},
        {"head position unknown", 0,
         [] {
             recorder->position[0] = 395;
             recorder->positionAnswer = false;
         },
         1, ""},
        {"save from the head position", 0, [] { recorder->position[0] = 395; }, 3, ""},
        {"controller checks itself", 0,
         [] {
             recorder->position[0] = 395;
             recorder->answers["SkipsBoundsCheck"] = true;
         },
         1, ""},
    };
    // An empty list is what a cancelled dialog returns, so the save case neither opens a real
    // dialog nor writes a file.
    SetFileDialogResponder([](const FileDialogRequest&, int&) { return QStringList{}; });
    for (const Case& c : cases) {
        boxes.clear();
        // These are the recorder's scripted answers, not the fixture's button answers. All
        // defaults are restored before c.machine() runs, so SkipsBoundsCheck or a position of 395
        // stays within its own case.
        recorder->answers.clear();
        recorder->userOrigin[0] = recorder->position[0] = 0;
        recorder->userOriginAnswer = recorder->positionAnswer = true;
        c.machine();
        ui->cbCutOrigin->setCurrentIndex(c.originMode);
        answers["Cut out of bounds"] = "&No";
        w->RunJobOutput(c.mode);
        EXPECT_EQ(Titles().join("|").toStdString(), c.title.toStdString()) << c.name;
        if (!c.title.isEmpty()) {
            EXPECT_EQ(boxes[0].defaultButton, "&No") << c.name;
        }
    }
}

TEST_F(JobStart, TheZStartComesFromTheMachineOrTheMaterial)
{
    AddBox(10, 10, 20, 20);
    ui->sbMaterialHeight->setValue(3.0);
    struct Case {
        const char* name;
        bool enableZ;
        bool relativeOnly;     // the machine moves Z relatively only
        bool queryAnswers;
        int originMode;
        float zStart;
        QString title;
    };
    // The sums use 7 for the queried head, 3 for the material and 0.5 for the calibration offset:
    // 3.5, 10.5, 3.5 and 0.5. Each differs from the one before, so a run that never reached the
    // recorder would leave an old zReference and fail.
    const Case cases[] = {
        {"Z off: the material height", false, false, true, 2, 3.0f + 0.5f, ""},
        {"queried Z plus material", true, false, true, 0, 7.0f + 3.0f + 0.5f, ""},
        {"query fails, user goes on", true, false, false, 0, 3.0f + 0.5f, "Could not connect to laser"},
        {"relative Z only: no query", true, true, true, 0, 0.5f, ""},
    };
    state.deviceProfile->SetFloat("CalibrationZOffset", 0.5f);
    // Keeps bounds boxes out of the titles, so the only box a case can expect is the one about the
    // failed query.
    state.deviceProfile->SetBool("EnableBoundsCheck", false);
    for (const Case& c : cases) {
        boxes.clear();
        recorder->calls.clear();
        recorder->answers["UsesRelativeZOnly"] = c.relativeOnly;
        recorder->answers["SupportsMaterialHeight"] = true;
        recorder->position[2] = 7.0f;
        recorder->positionAnswer = c.queryAnswers;
        state.deviceProfile->SetBool("EnableZ", c.enableZ);
        ui->cbCutOrigin->setCurrentIndex(c.originMode);
        w->RunJobOutput(1);
        EXPECT_EQ(Titles().join("|").toStdString(), c.title.toStdString()) << c.name;
        EXPECT_FLOAT_EQ(recorder->lastOptions.zReference, c.zStart) << c.name;
    }
    // The preview never asks the machine.
    recorder->calls.clear();
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    closer.start(20);
    w->RunJobOutput(4);
    EXPECT_FALSE(Called("QueryPosition"));
}

TEST_F(JobStart, TheValidCylinderAreaIsOneUndoStep)
{
    const int before = state.document->CountShapes();
    w->ShowValidCorrectionArea(Rect2(0, 20, 400, 60));
    ASSERT_EQ(state.document->CountShapes(), before + 1);
    Shape* rect = state.document->GetLastShape();
    EXPECT_TRUE(rect->selected);
    EXPECT_EQ(rect->layer, GetCutSetting(30, false));
    const Rect2 b = rect->GetBounds();
    EXPECT_NEAR(b.y, 20, 1e-3);
    EXPECT_NEAR(b.h, 60, 1e-3);
    EXPECT_EQ(state.undoList->GetUndoName(), "Show Valid Correction Area");
    // A single undo has to bring the count back; had the shape been added in several steps, one
    // call might leave it in place.
    state.undoList->Undo();
    EXPECT_EQ(state.document->CountShapes(), before);
}

TEST_F(JobStart, AStartedJobLeavesOneRowInTheJobsLog)
{
    AddBox(10, 10, 20, 20);
    state.preferences->SaveJobLog = true;
    const QString log = GetDocumentsFolder() + "/KestreluxJobs.csv";
    // The count of lines below holds only for a log that starts empty, so a file left from an
    // earlier run is removed.
    QFile::remove(log);
    ui->pbStart->click();
    ASSERT_TRUE(Called("StartJob"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // header, row, and the end of the last line
    EXPECT_EQ(lines[0], "Timestamp,Device,Project,Sent File");
    // The device column shows DisplayName, "Recorder", not the Name "GRBL". The project and sent
    // file fields are empty, hence the two closing commas, and the timestamp varies, so only the
    // end of the row is compared.
    EXPECT_TRUE(lines[1].endsWith(",Recorder,,")) << lines[1].toStdString();
}

TEST_F(JobStart, TheGalvoRotaryRunnerMarksTheJobAndNothingIsHandedOver)
{
    AddBox(10, 10, 20, 20);
    recorder->answers["IsGalvo"] = true;
    recorder->answers["SupportsRotarySetup"] = true;
    state.deviceProfile->SetBool("rotaryMode", true);
    const QString saved = QDir(GetSettingsFolder()).filePath("rotary.gc");
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{saved}; });
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    closer.start(20);
    // Mode 1 would otherwise call StartJob and mode 3 would write a file; with the rotary runner
    // neither may even reach GenerateCuts.
    for (int mode : {1, 3}) {
        w->RunJobOutput(mode);
        EXPECT_FALSE(Called("GenerateCuts")) << mode;
        EXPECT_FALSE(Called("StartJob")) << mode;
    }
    // The dialog responder offers this path and SetUp emptied the folder, so a file found here
    // could only come from this test.
    EXPECT_FALSE(QFile::exists(saved)) << "no empty machine file";
    EXPECT_TRUE(Titles().isEmpty()) << Titles().join("|").toStdString();
}
