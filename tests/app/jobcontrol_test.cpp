// The laser panel's job controls: the start-from combo and job origin, the
// mirrored output, pause, resume and stop, the status tick and its message
// queue, against a machine that records what it is asked.
#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"
#include "foundation/filedialog.h"
#include "gcode/joboutputoptions.h"
#include "foundation/widgets/messagebox.h"
#include "foundation/widgets/originwidget.h"
#include "gcode/protocol_gcode_thread.h"
#include "gcode/protocol_grbl.h"
#include "machine/consolewidget.h"
#include "machine/feederoptions.h"
#include "machine/laserstatus.h"
#include "machine/movelaserwidget.h"
#include "platform/desktopservices.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/recordingprotocol.h"
#include "ui_mainwindow.h"
#include "support/testtime.h"

namespace {

// Every test gets its own window, application state and recording protocol. The message box,
// browser and file dialog hooks are replaced by lambdas that store the request in a member, so a
// test drives the widgets and then reads what was asked.
class JobControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        // The settings folder is emptied and made again before the window is built, so that
        // nothing an earlier test saved there is read by this one.
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        // Not a first run: the quick help would open over the window.
        {
            QFile prefs(GetSettingsFolder() + QStringLiteral("/prefs.ini"));
            ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
            prefs.write("{\"AutoSaveSeconds\": 120}");
        }
        // The call is stored before it is answered. The return value is the index of the button
        // whose text equals `answer`; when no button has that text, the box's own default button
        // is taken, so a test that does not care about the reply need not set one.
        previousBox = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            boxes << call;
            const int i = call.buttons.indexOf(answer);
            return i >= 0 ? i : call.defaultButton;
        });
        previousOpener = SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        // The window must exist before SetRecorder runs, because SetRecorder enables buttons
        // through `ui`, which points into the window's form.
        w = std::make_unique<MainWindow>();
        ui = w->Form();
        SetRecorder(new RecordingProtocol);
        // Pause and resume waits move the test clock instead of sleeping.
        w->SetPauseWait([](int ms) { Clock::Advance(ms); });
    }
    void TearDown() override
    {
        // The order matters. The window goes first, while the state and the hooks it may still use
        // are alive. The profile pointer is cleared next: `device` is declared after `state` and
        // so is destroyed before it, which would leave the state with a dangling pointer. The
        // hooks capture this fixture and must be put back before it is gone.
        w.reset();
        state.deviceProfile = nullptr;
        SetMessageBoxResponder(previousBox);
        SetUrlOpener(previousOpener);
        SetFileDialogResponder(nullptr);
    }

    // A current device, owned by the test.
    DeviceProfile& Device()
    {
        // The profile is made at the first call and the same object is returned afterwards, so a
        // test can call Device() repeatedly to add settings. The state holds only a plain pointer
        // to it.
        if (!device) {
            device = std::make_unique<DeviceProfile>();
            device->Name = "GRBL";
            device->Width = 400;
            device->Height = 300;
            state.deviceProfile = device.get();
        }
        return *device;
    }

    // Every file dialog answers `path` (empty: cancelled) and is recorded.
    void AnswerFileDialogs(const QString& path)
    {
        // `path` is captured by value because the responder outlives this call. Setting a new
        // responder replaces the old one, but `requests` keeps growing until a test clears it.
        SetFileDialogResponder([this, path](const FileDialogRequest& request, int&) {
            requests << request;
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
    }

    void SetRecorder(RecordingProtocol* p)
    {
        // `recorder` is a second, non-owning pointer to the object that `state.protocol` deletes.
        // Once a test resets or replaces `state.protocol`, it must not be used again until
        // SetRecorder installs a new one.
        recorder = p;
        state.protocol = Owned<Protocol>(p, [](Protocol* q) { delete q; });
        // As a device's activation leaves them; the window was built without one.
        ui->pbPause->setEnabled(true);
        ui->pbStop->setEnabled(true);
    }

    // Reads the mode number stored with each item rather than its row, since the two differ: with
    // a controller origin the rows 0, 1, 2, 3 hold the modes 3, 0, 1, 2.
    QList<int> ComboModes() const
    {
        QList<int> modes;
        for (int i = 0; i < ui->cbCutOrigin->count(); ++i)
            modes << ui->cbCutOrigin->itemData(i).toInt();
        return modes;
    }

    // Comparing the whole list with the expected titles checks the number of boxes and their order
    // at once, so an extra box fails the test too.
    QStringList BoxTitles() const
    {
        QStringList t;
        for (const MessageBoxCall& c : boxes)
            t << c.title;
        return t;
    }

    AppState state;
    std::unique_ptr<MainWindow> w;
    Ui::MainWindow* ui = nullptr;
    RecordingProtocol* recorder = nullptr;
    QList<MessageBoxCall> boxes;
    QString answer;
    QStringList opened;
    MessageBoxResponder previousBox;
    UrlOpener previousOpener;
    std::unique_ptr<DeviceProfile> device;
    QList<FileDialogRequest> requests;
};

// ---- start-from combo and job origin ------------------------------------------------

TEST_F(JobControl, StartFromComboIsFilledByTheProtocolsCapabilities)
{
    // `documentMode` is what the project asks for, `modes` the numbers offered in row order, and
    // `modeAfter` what the project holds once the combo has been filled.
    struct Case {
        bool startFrom;
        bool controllerOrigin;
        int documentMode;
        QList<int> modes;
        int selected;
        bool enabled;
        int modeAfter;
    };
    // The filled combo can overrule the project. In the third row the protocol cannot choose a
    // start point, so only mode 2 is offered, the combo is locked and the project's 0 becomes 2.
    // In the fourth, mode 3 is put first and selected although the project held 0, which is still
    // on offer.
    const Case cases[] = {
        {true, false, 1, {0, 1, 2}, 1, true, 1},
        {true, false, 2, {0, 1, 2}, 2, true, 2},
        {false, false, 0, {2}, 2, false, 2},
        {true, true, 0, {3, 0, 1, 2}, 3, true, 3},
        {false, true, 1, {3}, 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start-from " << c.startFrom << " controller " << c.controllerOrigin);
        recorder->answers["SupportsStartFrom"] = c.startFrom;
        recorder->answers["SupportsControllerOrigin"] = c.controllerOrigin;
        state.document->optimizeSettings.cutOrigin = c.documentMode;
        w->UpdateCutOriginCombo();
        EXPECT_EQ(ComboModes(), c.modes);
        EXPECT_EQ(w->GetCutOrigin(), c.selected);
        EXPECT_EQ(ui->cbCutOrigin->isEnabled(), c.enabled);
        EXPECT_EQ(state.document->optimizeSettings.GetCutOrigin(), c.modeAfter);
        // Only mode 2 locks the job origin; mode 3 leaves it usable, like 0 and 1.
        EXPECT_EQ(ui->owJobOrigin->isEnabled(), c.modeAfter != 2);
        EXPECT_FALSE(w->OriginComboFilling());
    }
    // Without a protocol the combo stays empty.
    state.protocol.reset();
    w->UpdateCutOriginCombo();
    EXPECT_EQ(ui->cbCutOrigin->count(), 0);
}

TEST_F(JobControl, GrblOffersThreeStartFromModesAndTheDocumentsAnchor)
{
    // This destroys the recording protocol, so `recorder` is not touched in the rest of the test.
    state.protocol = Owned<Protocol>(new Protocol_GRBL, [](Protocol* q) { delete q; });
    state.document->optimizeSettings.cutOrigin = 0;
    // The two alignments differ on purpose: with equal values, a mix-up of horizontal and vertical
    // would go unnoticed.
    state.document->optimizeSettings.alignH = 1;
    state.document->optimizeSettings.alignV = 2;
    w->UpdateCutOriginCombo();
    ASSERT_EQ(ui->cbCutOrigin->count(), 3);
    EXPECT_EQ(ui->cbCutOrigin->itemText(0), "Current Position");
    EXPECT_EQ(ui->cbCutOrigin->itemText(1), "User Origin");
    EXPECT_EQ(ui->cbCutOrigin->itemText(2), "Absolute Coords");
    EXPECT_EQ(w->GetCutOrigin(), 0);
    ALIGN_H h;
    ALIGN_V v;
    ui->owJobOrigin->GetOrigin(h, v);
    EXPECT_EQ(int(h), 1);
    EXPECT_EQ(int(v), 2);
}

TEST_F(JobControl, AbsoluteCoordsTintGreenAndLockTheOriginsOtherModesTintRed)
{
    // The combo has to be filled first, otherwise findData would return -1 and the selection below
    // would pick nothing.
    w->UpdateCutOriginCombo();
    ui->cbCutSelected->setChecked(true);
    // The expected tints are worked out from the window's own text colour, so the test holds under
    // light and dark themes. One channel is raised by 64 and capped at 255: black text gives green
    // 64, white text stays at 255.
    const QColor text = w->palette().color(QPalette::Text);
    // The palette is read afresh at each call, because every change of mode replaces the tint.
    auto tint = [&] { return ui->cbCutOrigin->palette().color(QPalette::Active, QPalette::Text); };

    ui->cbCutOrigin->setCurrentIndex(ui->cbCutOrigin->findData(2));
    EXPECT_EQ(state.document->optimizeSettings.GetCutOrigin(), 2);
    EXPECT_EQ(tint().green(), qMin(255, text.green() + 64));
    EXPECT_EQ(tint().red(), text.red());
    EXPECT_FALSE(ui->owJobOrigin->isEnabled());
    EXPECT_FALSE(ui->cbSelectionOrigin->isEnabled());
    // The disabled colour group carries the same tint, so a combo that is locked to a single mode
    // still shows its colour.
    EXPECT_EQ(ui->cbCutOrigin->palette().color(QPalette::Disabled, QPalette::Text), tint());

    ui->cbCutOrigin->setCurrentIndex(ui->cbCutOrigin->findData(1));
    EXPECT_EQ(state.document->optimizeSettings.GetCutOrigin(), 1);
    EXPECT_EQ(state.preferences->GetCutOrigin(), 1) << "the choice is the default of new projects";
    EXPECT_EQ(tint().red(), qMin(255, text.red() + 64));
    EXPECT_EQ(tint().green(), text.green());
    EXPECT_TRUE(ui->owJobOrigin->isEnabled());
    EXPECT_TRUE(ui->cbSelectionOrigin->isEnabled());
}

TEST_F(JobControl, SelectCutOriginPicksAnOfferedModeOnly)
{
    w->UpdateCutOriginCombo();
    ui->cbCutOrigin->setCurrentIndex(ui->cbCutOrigin->findData(0));
    // Selecting from code has the same effects as a choice by the user: the project takes the mode
    // and the job origin is locked.
    w->SelectCutOrigin(2, false);
    EXPECT_EQ(w->GetCutOrigin(), 2);
    EXPECT_FALSE(ui->owJobOrigin->isEnabled());
    EXPECT_EQ(state.document->optimizeSettings.GetCutOrigin(), 2);

    recorder->answers["SupportsStartFrom"] = false;
    // Without start-from support the refilled combo holds mode 2 alone, so the request for 0 that
    // follows finds no item.
    w->UpdateCutOriginCombo();
    w->SelectCutOrigin(0, true);
    EXPECT_EQ(w->GetCutOrigin(), 2) << "a mode the combo does not hold leaves the selection";
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(JobControl, MirroredOutputFlipsYOverTheWorkAreaAndClearsAlignToTargets)
{
    // The flip needs the height of the work area: y 20 becomes 300 - 20 = 280, while x 10 is
    // unchanged.
    state.workArea.SetSize(Point2(400, 300));
    ui->actionAlign_Output_to_Targets->setChecked(true);
    // The status widget is put into its ready state first, to show that the mirror note is added
    // to the text already there and taken away again when mirroring ends.
    ui->lsLaserStatus->SetState(1);
    w->SetMirrorOutput(true);
    const Point2 p = w->OutputTransform().Map(Point2(10, 20));
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 280);
    EXPECT_FALSE(ui->actionAlign_Output_to_Targets->isChecked());
    EXPECT_EQ(ui->lsLaserStatus->Text(), "Ready    (Mirror output)");
    w->SetMirrorOutput(false);
    EXPECT_TRUE(w->OutputTransform().IsIdentity());
    EXPECT_EQ(ui->lsLaserStatus->Text(), "Ready");
}

// ---- machine files ------------------------------------------------------------------------

TEST_F(JobControl, SaveOffersTheLastUsedExtensionFirstAndTheProjectsName)
{
    recorder->extensions = QStringList{"gc", "g", "gcode", "txt", "nc", "ngc"};
    Device();
    QTemporaryDir dir;
    struct Case {
        QString projectPath;
        QString lastExt;
        QString filter;
        QString name;
    };
    // The last used extension moves to the front and the others keep their order. The match is
    // case-sensitive: "NC" finds nothing and the list stays as the protocol gave it. The suggested
    // name loses only what follows the last dot, so plate.v2.kstx2 gives plate.v2, and an untitled
    // or pathless project suggests no name.
    const Case cases[] = {
        {"/p/plate.kstx2", "", "GCode (*.gc *.g *.gcode *.txt *.nc *.ngc)", "plate"},
        {"/p/plate.v2.kstx2", "nc", "GCode (*.nc *.gc *.g *.gcode *.txt *.ngc)", "plate.v2"},
        {"<untitled>", "NC", "GCode (*.gc *.g *.gcode *.txt *.nc *.ngc)", ""},
        {"", "", "GCode (*.gc *.g *.gcode *.txt *.nc *.ngc)", ""},
        {"/p/\u00e9t\u00e9.kstx2", "", "GCode (*.gc *.g *.gcode *.txt *.nc *.ngc)", "\u00e9t\u00e9"},
    };
    AnswerFileDialogs(QString());
    for (const Case& c : cases) {
        requests.clear();
        state.document->projectPath = c.projectPath;
        Device().SetString("LastExportExt", c.lastExt);
        EXPECT_FALSE(w->SaveMachineFile("G1 X1\n")) << "cancelled";
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].caption, "Save GCode");
        EXPECT_EQ(requests[0].filters, QStringList{c.filter}) << c.projectPath.toStdString();
        EXPECT_EQ(requests[0].name, c.name);
        EXPECT_EQ(requests[0].mode, int(FileDialogSave));
        // Takes the two characters after the first "*." of the filter, for example nc from "GCode
        // (*.nc *.gc". This works because each extension that leads a filter in these cases has
        // two letters.
        EXPECT_EQ(requests[0].defaultExtension, c.filter.mid(c.filter.indexOf("*.") + 2, 2));
    }

    // After saving "a.nc" the next save offers nc first, from that folder.
    Device().SetString("LastExportExt", "");
    // A save that goes through records the extension and folder of the chosen file in the device;
    // the next dialog is then cancelled, since only its request is of interest.
    AnswerFileDialogs(dir.filePath("a.nc"));
    EXPECT_TRUE(w->SaveMachineFile("G1 X1\n"));
    requests.clear();
    AnswerFileDialogs(QString());
    w->SaveMachineFile("G1 X1\n");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].filters, QStringList{"GCode (*.nc *.gc *.g *.gcode *.txt *.ngc)"});
    EXPECT_EQ(requests[0].folder, dir.path());
    EXPECT_TRUE(boxes.isEmpty()) << BoxTitles().join("|").toStdString();
}

TEST_F(JobControl, SaveWritesTheBytesWholeAndReplacesTheOldFile)
{
    Device();
    QTemporaryDir dir;
    const QString path = dir.filePath("job.gc");
    {
        // The inner scope closes the file, and so flushes it, before the save replaces it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old job\n");
    }
    QByteArray data;
    // Lines are added until the data reaches 600 KiB, which is large enough for a write in several
    // pieces to show an error in their order or at their joins.
    for (int i = 0; data.size() < 600 * 1024; ++i)
        data += "G1 X" + QByteArray::number(i % 400) + " Y" + QByteArray::number(i % 300) + "\n";
    AnswerFileDialogs(path);
    EXPECT_TRUE(w->SaveMachineFile(data));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), data);
    // The job must be the only file left in the folder, so a temporary file used during the save
    // has to be gone afterwards.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"job.gc"});
    EXPECT_FALSE(w->JobGenerating());

    // Empty data makes an empty file.
    EXPECT_TRUE(w->SaveMachineFile(QByteArray()));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_TRUE(boxes.isEmpty()) << BoxTitles().join("|").toStdString();
}

// A disk that fills up after 300 KiB: the write fails part-way. The limit
// is set in a child process so that it ends with it.
TEST_F(JobControl, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    // In this style the child process runs the test program anew up to the death test instead of
    // carrying on from a bare fork, which matters in a program that may already have other
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Device();
    // This body runs in the child, where a failed expectation would not reach the parent. Each
    // check therefore leaves with its own exit code, and the code in the failure report tells
    // which step went wrong: 10 and 11 are the preparation, 12 to 15 the behaviour under test.
    auto attempt = [this] {
        QTemporaryDir dir;
        const QString path = dir.filePath("job.gc");
        {
            QFile old(path);
            if (!old.open(QIODevice::WriteOnly) || old.write("old job\n") != 8)
                _exit(10);
        }
        AnswerFileDialogs(path);
        // By default this signal ends the process when a file outgrows the limit. Ignored, it lets
        // the write return an error instead, which is the case the save has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are 307200 bytes. The 614400 bytes to be saved pass it
        // about halfway, so the failure comes after part of the data has been written.
        rlimit limit{300 * 1024, 300 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(11);
        const bool written = w->SaveMachineFile(QByteArray(600 * 1024, 'G'));
        if (written)
            _exit(12);
        if (BoxTitles() != QStringList{"Save failed"} || !boxes[0].text.contains(path))
            _exit(13);
        QFile file(path);
        // The old content must be intact, so the new data may not be written straight over the
        // existing file.
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != "old job\n")
            _exit(14);
        if (QDir(dir.path()).entryList(QDir::Files) != QStringList{"job.gc"})
            _exit(15);
        _exit(0);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
}

TEST_F(JobControl, ARunFileGoesOutUnderItsUpperCaseNameAndTheOldNameComesBack)
{
    Device();
    QTemporaryDir dir;
    // The name has two dots to show where it is cut: the job name ends at the first one and is put
    // in upper case, so my.job.gc is sent as MY.
    const QString path = dir.filePath("my.job.gc");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("G1 X5\n");
    }
    // The run borrows this field for the name of the file. The recorder notes the name it sees
    // during the call, and the project must have its own one back afterwards.
    state.document->jobFileName = "OLD";
    AnswerFileDialogs(path);
    w->RunMachineFile(false);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Open GCode");
    EXPECT_EQ(requests[0].filters, QStringList{"GCode (*.gc)"});
    EXPECT_EQ(recorder->started, "G1 X5\n");
    EXPECT_EQ(recorder->jobName, "MY");
    EXPECT_EQ(state.document->jobFileName, "OLD");
    QString folder;
    Device().GetString("LastMachineFilePath", folder);
    EXPECT_EQ(folder, dir.path());

    // The record is cleared so that only the second run is seen. With true the file goes to
    // UploadFile instead of being started; the 6 bytes are the five characters of "G1 X5" and the
    // line feed.
    recorder->calls.clear();
    w->RunMachineFile(true);
    EXPECT_EQ(recorder->calls, QStringList{"UploadFile 6 bytes upload=0"});
    EXPECT_EQ(recorder->jobName, "MY");
    EXPECT_TRUE(boxes.isEmpty()) << BoxTitles().join("|").toStdString();

    // A failed hand-over is reported; a cancelled one is not.
    recorder->transferResult = Protocol::TransferFailed;
    w->RunMachineFile(false);
    EXPECT_EQ(BoxTitles(), QStringList{"Transfer failed"});
    boxes.clear();
    recorder->transferResult = Protocol::TransferCancelled;
    w->RunMachineFile(false);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(JobControl, AFileTooLargeToSendIsNamedAndNotSent)
{
    Device();
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.gc");
    {
        // Sparse: the size is there, the disk blocks are not.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size is 2 to the power of 31, one more than a signed 32-bit integer can hold. The
        // file has to be refused by its size, and the message must give that number as well as the
        // path.
        ASSERT_TRUE(f.resize(2147483648LL));
    }
    AnswerFileDialogs(path);
    w->RunMachineFile(false);
    ASSERT_EQ(BoxTitles(), QStringList{"Transfer failed"});
    EXPECT_TRUE(boxes[0].text.contains(path));
    EXPECT_TRUE(boxes[0].text.contains("2147483648"));
    EXPECT_TRUE(recorder->calls.isEmpty()) << recorder->calls.join("|").toStdString();

    // A file that cannot be opened, and a machine that is not there.
    boxes.clear();
    AnswerFileDialogs(dir.filePath("missing.gc"));
    w->RunMachineFile(false);
    EXPECT_EQ(BoxTitles(), QStringList{"Open failed"});
    boxes.clear();
    // The dialog would still answer with the missing file, yet the box now speaks of the device.
    // The check for a machine thus comes before the file is opened.
    recorder->answers["CanSend"] = false;
    w->RunMachineFile(false);
    EXPECT_EQ(BoxTitles(), QStringList{"No device found"});
    EXPECT_TRUE(recorder->calls.isEmpty());
}

// ---- pause, resume and stop ---------------------------------------------------------------

TEST_F(JobControl, PauseAndResumeFollowWhatTheMachineConfirms)
{
    recorder->answers["IsJobRunning"] = true;
    // The machine confirms after 50 ms of clock time. The click waits by moving the test clock, so
    // the confirmation arrives within the click and the button can change at once.
    recorder->confirmMs = 50;
    ui->pbPause->click();
    EXPECT_EQ(recorder->calls, QStringList{"Pause"});
    EXPECT_EQ(ui->pbPause->text(), "Resume");
    EXPECT_FALSE(w->PauseShowsPause());
    // Any text will do here; it is only there so that its removal by the resume can be seen.
    w->MessageLabel()->setText("paused");
    ui->pbPause->click();
    EXPECT_EQ(recorder->calls, (QStringList{"Pause", "Resume"}));
    EXPECT_EQ(ui->pbPause->text(), "Pause");
    EXPECT_TRUE(w->MessageLabel()->text().isEmpty()) << "resuming clears the status text";

    // A machine that confirms after 150 ms: the button stays until the tick
    // sees the pause, and then the next click resumes.
    recorder->calls.clear();
    // The wait inside the click ends before 150 ms have passed, so the button keeps its text. The
    // further 100 ms take the clock past the confirmation, and the next tick finds the machine
    // paused. The resume below goes the same way.
    recorder->confirmMs = 150;
    ui->pbPause->click();
    EXPECT_EQ(ui->pbPause->text(), "Pause");
    Clock::Advance(100);
    w->StatusTick();
    EXPECT_EQ(ui->pbPause->text(), "Resume");
    ui->pbPause->click();
    EXPECT_EQ(recorder->calls, (QStringList{"Pause", "Resume"}));
    EXPECT_EQ(ui->pbPause->text(), "Resume") << "the resume is not confirmed yet";
    Clock::Advance(100);
    w->StatusTick();
    EXPECT_EQ(ui->pbPause->text(), "Pause");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(JobControl, StopWhilePausedShowsPauseBeforeTheStopGoesOut)
{
    recorder->answers["IsJobRunning"] = true;
    ui->actionPause_Laser->trigger();
    ASSERT_EQ(ui->pbPause->text(), "Resume");
    QString shownAtStop;
    // The text is read from inside the protocol's Stop call. Looking at the button after the
    // trigger would show the same text whether it changed before or after the stop was sent.
    recorder->onStop = [&] { shownAtStop = ui->pbPause->text(); };
    ui->actionStop_Laser->trigger();
    EXPECT_EQ(shownAtStop, "Pause");
    EXPECT_EQ(recorder->calls.last(), "Stop");
    EXPECT_TRUE(w->PauseShowsPause());
}

TEST_F(JobControl, PauseAndStopAreIgnoredWithoutAMachineOrWithTheDisplayOff)
{
    recorder->answers["CanSend"] = false;
    ui->pbPause->click();
    ui->pbStop->click();
    EXPECT_TRUE(recorder->calls.isEmpty());

    recorder->answers["CanSend"] = true;
    // Both the preference and the sleeping display are set for the clicks to be ignored.
    state.preferences->IgnoreStartIfMonitorOff = true;
    w->SetMonitorAsleep(true);
    ui->pbPause->click();
    ui->pbStop->click();
    EXPECT_TRUE(recorder->calls.isEmpty());
    w->SetMonitorAsleep(false);
    ui->pbStop->click();
    // One Stop in the record also shows that the clicks made while the display was off were
    // dropped, not kept for later.
    EXPECT_EQ(recorder->calls, QStringList{"Stop"});

    // Without a machine the buttons are off; a click that still arrives (a
    // shortcut, a queued event) says so in the status bar.
    state.protocol.reset();
    auto* message = w->findChild<QLabel*>("messageLabel");
    ASSERT_TRUE(message);
    // The slots are called by name because click() does nothing on a disabled button. The label is
    // cleared each time, so the text from the first slot cannot pass for that of the second.
    for (const char* slot : {"on_pbPause_clicked", "on_pbStop_clicked"}) {
        message->clear();
        QMetaObject::invokeMethod(w.get(), slot);
        EXPECT_EQ(message->text(), "The laser does not appear to be connected to your computer");
    }
}

TEST_F(JobControl, AGalvoMachineWithItsDoorOpenDoesNotResume)
{
    recorder->answers["IsGalvo"] = true;
    recorder->answers["IsJobRunning"] = true;
    // The pause is set directly on the machine and not through its Pause call, so the window can
    // learn of it only by asking.
    recorder->paused = true;
    recorder->answers["IsDoorOpen"] = true;
    // The door pauses the machine by itself; the galvo input tick shows it.
    w->GalvoInputTick();
    EXPECT_EQ(w->MessageLabel()->text(), "Door opened - automatically paused.");
    EXPECT_EQ(ui->pbPause->text(), "Resume");
    ui->pbPause->click();
    EXPECT_EQ(BoxTitles(), QStringList{"Cannot resume with door open"});
    // The refusal has to come before anything is sent: no Resume is recorded, the machine stays
    // paused and the button still offers to resume.
    EXPECT_FALSE(recorder->calls.contains("Resume"));
    EXPECT_TRUE(recorder->IsPaused());
    EXPECT_EQ(ui->pbPause->text(), "Resume");
}

TEST_F(JobControl, ExternalGalvoInputsStartOnlyWhatCanBeOutput)
{
    recorder->answers["IsGalvo"] = true;
    recorder->answers["IsExternalStartTriggered"] = true;
    w->StartGalvoInputTimer();
    EXPECT_TRUE(w->GalvoInputTimerRunning());
    // With output limited to the selection and nothing selected in the new project, the external
    // start has nothing to mark. It must end in a highlighted message and not in a generated job.
    ui->cbCutSelected->setChecked(true);
    // The tick is called directly, so the test does not depend on when the timer fires.
    w->GalvoInputTick();
    EXPECT_EQ(w->MessageLabel()->text(), "Start Marking triggered, but nothing selected.");
    EXPECT_TRUE(w->HighlitMessageShown());
    EXPECT_FALSE(recorder->calls.contains("GenerateCuts file=0"));
}

// ---- status tick and messages -------------------------------------------------------------

TEST_F(JobControl, TheStatusTickShowsTheMachinesStateTimesAndBar)
{
    // A time of -1 means that there is none to show, and the text is then the state alone. `bar`
    // tells whether the progress bar is visible, which is separate from the progress value.
    struct Case {
        bool connected;
        bool running;
        bool galvo;
        bool paused;
        float elapsed;
        float remaining;
        const char* text;
        bool bar;
    };
    // Times are cut to whole seconds, and hours appear only when needed: 62.4 gives 1:02 and 3725
    // = 3600 + 2 * 60 + 5 gives 1:02:05. A negative remainder keeps its sign, so -7 gives -0:07. A
    // running galvo job without times reads as framing and hides the bar, unless it is paused.
    const Case cases[] = {
        {true, false, false, false, -1, -1, "Ready", false},
        {true, true, false, false, 62.4f, 5, "Busy : 1:02 (0:05)", true},
        {true, true, false, false, 3725, 65, "Busy : 1:02:05 (1:05)", true},
        {true, true, false, false, 10, -7, "Busy : 0:10 (-0:07)", true},
        {true, true, true, false, -1, -1, "Framing", false},
        // A paused job says so, on any machine.
        {true, true, true, true, -1, -1, "Paused", true},
        {true, true, false, true, 62.4f, 5, "Paused : 1:02 (0:05)", true},
        {true, false, true, false, -1, -1, "Ready", false},
        {false, false, false, false, -1, -1, "Disconnected", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        recorder->answers["IsConnected"] = c.connected;
        recorder->answers["IsJobRunning"] = c.running;
        recorder->answers["IsGalvo"] = c.galvo;
        recorder->paused = c.paused;
        recorder->elapsed = c.elapsed;
        recorder->remaining = c.remaining;
        // The bar counts in thousandths and rounds down: 0.9995 makes 999, so it does not look
        // full before the job has ended. The -1 of an idle machine shows as 0.
        recorder->progress = c.running ? 0.9995f : -1;
        w->StatusTick();
        EXPECT_EQ(ui->lsLaserStatus->Text(), c.text);
        EXPECT_EQ(ui->lsLaserStatus->ProgressShown(), c.bar);
        EXPECT_EQ(ui->lsLaserStatus->Progress(), c.running ? 999 : 0);
    }
    state.protocol.reset();
    // The reset above deleted the recorder, so the plain pointer is cleared with it.
    recorder = nullptr;
    w->StatusTick();
    EXPECT_EQ(ui->lsLaserStatus->Text(), "Disconnected");
}

TEST_F(JobControl, TheTickResetsPauseWhenTheJobEndsAndShowsTheOverridesWhileItRuns)
{
    recorder->answers["IsJobRunning"] = true;
    recorder->answers["SupportsLiveOverrides"] = true;
    recorder->progress = 0.2f;
    ui->pbPause->click();
    ASSERT_EQ(ui->pbPause->text(), "Resume");
    w->StatusTick();
    auto* move = w->findChild<MoveLaserWidget*>();
    ASSERT_TRUE(move);
    // Page 1 is the one shown while a job runs on a machine with live overrides; page 0 returns
    // when the job ends.
    EXPECT_EQ(move->CurrentPage(), 1);
    // The job ends while paused, with no resume sent. The tick alone has to bring the button back
    // to Pause, or the next job would begin with the wrong text.
    recorder->answers["IsJobRunning"] = false;
    w->StatusTick();
    EXPECT_EQ(ui->pbPause->text(), "Pause");
    EXPECT_EQ(move->CurrentPage(), 0);
}

TEST_F(JobControl, ABurstFromFourThreadsIsShownWholeAndInOrderAtTheNextTick)
{
    std::vector<std::thread> threads;
    // Four threads with 250 messages each make 1000. They may call OnProtocolMessage at the same
    // time, while the tick that shows the messages runs on the test's own thread.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 250; ++i)
                w->OnProtocolMessage(QStringLiteral("t%1 line %2 \r\n").arg(t).arg(i), 0);
        });
    // Joining before the tick makes sure that all the messages are queued, so a single tick must
    // show every one of them.
    for (std::thread& t : threads)
        t.join();
    QElapsedTimer timer;
    timer.start();
    w->StatusTick();
    const qint64 ms = timer.elapsed();
    // The time is recorded and printed for information only; no limit is checked, as that would
    // depend on the computer.
    RecordProperty("TickDraining1000LinesMs", int(ms));
    std::printf("status tick draining 1000 lines: %lld ms\n", static_cast<long long>(ms));
    QStringList lines = w->Console()->Text().split('\n');
    ASSERT_GE(lines.size(), 1000);
    // Only the last 1000 lines are examined, so anything already in the console does not matter.
    lines = lines.mid(lines.size() - 1000);
    // One counter for each thread, because the order between threads is left open and only the
    // order within a thread is fixed.
    int next[4] = {0, 0, 0, 0};
    for (const QString& line : lines) {
        const int t = line.mid(1, 1).toInt();
        ASSERT_EQ(line, QStringLiteral("t%1 line %2").arg(t).arg(next[t])) << "trailing blanks are removed";
        ++next[t];
    }
    EXPECT_EQ(next[0] + next[1] + next[2] + next[3], 1000);
}

TEST_F(JobControl, MessagesGoToTheConsoleAndTheStatusBarByTheirCode)
{
    // The code decides where a message goes. All three reach the console; 0 goes nowhere else, -1
    // also sets the status text, and the positive code marks its line as an error. That error does
    // not replace the status text set before it.
    w->OnProtocolMessage("ok", 0);
    w->OnProtocolMessage("<img src=\"file:///etc/passwd\">Homing", -1);
    w->OnProtocolMessage("error:20", 20);
    // Hidden first, so that its return below can only come from the error.
    w->Console()->hide();
    w->StatusTick();
    // The three messages are the last lines, so they have the indexes n - 3 to n - 1 however many
    // lines came before.
    const int n = w->Console()->Text().split('\n').size();
    EXPECT_TRUE(w->Console()->Text().endsWith("ok\n<img src=\"file:///etc/passwd\">Homing\nerror:20"));
    EXPECT_FALSE(w->Console()->LineIsError(n - 3));
    EXPECT_FALSE(w->Console()->LineIsError(n - 2));
    EXPECT_TRUE(w->Console()->LineIsError(n - 1));
    // The test never shows the main window, so isVisible() would be false in any case.
    // isVisibleTo() asks whether the console would appear if the window did.
    EXPECT_TRUE(w->Console()->isVisibleTo(w.get())) << "an error the protocol did not handle shows the console";
    // Controller text is shown as sent, never read as markup.
    EXPECT_EQ(w->MessageLabel()->text(), "<img src=\"file:///etc/passwd\">Homing");
    EXPECT_EQ(w->MessageLabel()->textFormat(), Qt::PlainText);

    // Without console support every message only sets the status text.
    recorder->answers["SupportsConsole"] = false;
    w->OnProtocolMessage("plain", 0);
    w->StatusTick();
    EXPECT_EQ(w->MessageLabel()->text(), "plain");
    EXPECT_FALSE(w->Console()->Text().contains("plain"));

    // Without a protocol the messages wait for a tick with one.
    state.protocol.reset();
    w->OnProtocolMessage("waiting", 0);
    // This tick finds no protocol and must leave the queue as it is, for the message to appear
    // once a new protocol is in place.
    w->StatusTick();
    SetRecorder(new RecordingProtocol);
    EXPECT_FALSE(w->Console()->Text().contains("waiting"));
    w->StatusTick();
    EXPECT_TRUE(w->Console()->Text().endsWith("waiting"));
}

TEST_F(JobControl, Alarm2AsksOnceAfterItIsShownAndOffersItsHelpPage)
{
    w->UpdateCutOriginCombo();
    // The question is asked only when the job does not use absolute coordinates, so the test
    // starts with mode 0.
    w->SelectCutOrigin(0, false);
    // The address ends in a slash here and has none in the lost connection test; both must give a
    // link with exactly one slash before the page.
    state.preferences->DocumentationSite = "https://docs.example.test/";
    answer = "Yes";
    w->OnProtocolMessage("ALARM:2", 0);
    w->StatusTick();
    EXPECT_TRUE(boxes.isEmpty()) << "asked 50 ms later, not at once";
    EXPECT_TRUE(WaitUntil([this] { return !boxes.isEmpty(); }, 30000));
    // Waits on after the first box, so that a second one for the same alarm would be caught by the
    // title check.
    QTest::qWait(100);
    ASSERT_EQ(BoxTitles(), QStringList{"ALARM:2 - Common user error"});
    EXPECT_EQ(boxes[0].buttons, (QStringList{"Yes", "No", "Don't ask again"}));
    EXPECT_EQ(boxes[0].defaultButton, 0);
    EXPECT_EQ(opened, QStringList{"https://docs.example.test/CoordinatesOrigin.html"});

    // "Don't ask again" switches the offer off.
    boxes.clear();
    answer = "Don't ask again";
    w->OnProtocolMessage("ALARM:2", 0);
    w->StatusTick();
    EXPECT_TRUE(WaitUntil([this] { return !boxes.isEmpty(); }, 30000));
    EXPECT_FALSE(state.preferences->ShowAlarm2Helper);
    boxes.clear();
    w->OnProtocolMessage("ALARM:2", 0);
    w->StatusTick();
    // Showing that nothing happens needs a real wait. 120 ms is well beyond the 50 ms delay, so a
    // question that was on its way would have arrived.
    QTest::qWait(120);
    EXPECT_TRUE(boxes.isEmpty());

    // With absolute coordinates the alarm is not the job origin's doing.
    state.preferences->ShowAlarm2Helper = true;
    w->SelectCutOrigin(2, false);
    w->OnProtocolMessage("ALARM:2", 0);
    w->StatusTick();
    QTest::qWait(120);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(JobControl, ALostConnectionOffersTheTroubleshootingPage)
{
    state.preferences->DocumentationSite = "https://docs.example.test";
    answer = "Yes";
    // The message is recognised by its text, which is taken from the protocol class itself so that
    // the test and the sender cannot drift apart.
    w->OnProtocolMessage(Protocol_GCode_Thread::ConnectionLostText(), 2);
    w->StatusTick();
    EXPECT_TRUE(WaitUntil([this] { return !boxes.isEmpty(); }, 30000));
    ASSERT_EQ(BoxTitles(), QStringList{"Connection Lost - Common hardware issue"});
    EXPECT_EQ(opened, QStringList{"https://docs.example.test/Troubleshooting/"
                                  "ConnectionTroubleshooting.html#losing-connection"});
    boxes.clear();
    answer = "No";
    // Set again so that the second message asks its question whatever the first answer left
    // behind.
    state.preferences->ShowConnectionLostHelper = true;
    w->OnProtocolMessage(Protocol_GCode_Thread::ConnectionLostText(), 2);
    w->StatusTick();
    EXPECT_TRUE(WaitUntil([this] { return !boxes.isEmpty(); }, 30000));
    // "No" declines this one time: the offer stays on for the next loss, and the list of opened
    // pages still holds only the one from the first answer.
    EXPECT_TRUE(state.preferences->ShowConnectionLostHelper);
    EXPECT_EQ(opened.size(), 1);
}

// ---- job options ---------------------------------------------------------------------------

TEST_F(JobControl, JobOptionsTakeTheProjectsFeedRecordOrElseTheDevices)
{
    recorder->answers["SupportsFeeder"] = true;
    // The height and the adjustment of -10 give the device's distance of 400 - 10 = 390 for
    // distance type 1.
    Device().Height = 400;
    Device().SetBool("Feeder_Enable", true);
    Device().SetBool("Feeder_FeedFirst", true);
    Device().SetFloat("Feeder_FeedDelay", 2.5f);
    Device().SetInt("Feeder_RepeatCount", 3);
    Device().SetInt("Feeder_DistanceType", 1);
    Device().SetFloat("Feeder_DistanceAdjust", -10);
    Device().SetFloat("Feeder_ManualDistance", 70);
    const Rect2 bounds(0, 0, 50, 30);

    struct Case {
        const char* name;
        // Each case changes a freshly made feed record. One that is left untouched counts as no
        // record, and the device's settings are used as a whole.
        std::function<void(AutoFeedSettings&)> project;
        bool enabled;
        bool first;
        float delay;
        float distance;
        int repeat;
    };
    // The device's adjustment of -10 applies to the project's distances too: 50 - 10 = 40 for a
    // manual one, 30 - 10 = 20 for the job's height. Changing the repeat count alone is enough to
    // make a record, so the fourth case stays off although the device feeds. In the last, 5 - 10
    // is below zero: nothing can be fed, and all the feed values are zero. The delay's length
    // comes from the device, but only if the project asks for a wait.
    const Case cases[] = {
        {"no record: the device feeds", [](AutoFeedSettings&) {}, true, true, 2.5f, 390, 3},
        {"own record, manual distance, wait",
         [](AutoFeedSettings& f) {
             f.enabled = true;
             f.feedDelay = true;
             f.distanceType = 2;
             f.manualDistance = 50;
             f.repeatCount = 2;
         },
         true, false, 2.5f, 40, 2},
        {"own record, job height, no wait",
         [](AutoFeedSettings& f) {
             f.enabled = true;
             f.distanceType = 0;
         },
         true, false, 0, 20, 1},
        {"own record switched off", [](AutoFeedSettings& f) { f.repeatCount = 4; }, false, false, 0, 20, 4},
        {"nothing to feed",
         [](AutoFeedSettings& f) {
             f.enabled = true;
             f.distanceType = 2;
             f.manualDistance = 5;
         },
         false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.document->autoFeed = AutoFeedSettings();
        c.project(state.document->autoFeed);
        // New options for each case, so that a value that was not written cannot be hidden by the
        // one before.
        JobOutputOptions options;
        w->FillJobOptions(options, Point2(5, 6), 1.5f, bounds);
        EXPECT_EQ(options.feederEnabled, c.enabled);
        EXPECT_EQ(options.feedFirst, c.first);
        EXPECT_FLOAT_EQ(options.feedDelay, c.delay);
        EXPECT_FLOAT_EQ(options.feedDistance, c.distance);
        EXPECT_EQ(options.repeatCount, c.repeat);
        EXPECT_FLOAT_EQ(options.originX, 5);
        EXPECT_FLOAT_EQ(options.originY, 6);
        EXPECT_FLOAT_EQ(options.zReference, 1.5f);
    }
}

TEST_F(JobControl, JobOptionsCarryTheOriginMirrorsAndRotary)
{
    // Only X is mirrored, so that options with the two axes swapped would fail.
    Device().MirrorX = true;
    recorder->answers["SupportsRotarySetup"] = true;
    w->UpdateCutOriginCombo();
    w->SelectCutOrigin(1, false);
    state.document->optimizeSettings.alignH = 0;
    state.document->optimizeSettings.alignV = 2;
    JobOutputOptions options;
    w->FillJobOptions(options, Point2(0, 0), 0, Rect2(0, 0, 10, 10));
    EXPECT_EQ(options.originMode, 1);
    EXPECT_EQ(options.alignH, 0);
    EXPECT_EQ(options.alignV, 2);
    EXPECT_TRUE(options.mirrorX);
    EXPECT_FALSE(options.mirrorY);
    EXPECT_FALSE(options.rotaryEnabled) << "no rotaryMode in the device";
    // The device has no rotary settings yet, so these are the values used in their place: axis 1,
    // 360 units for a turn and a diameter of 100.
    EXPECT_EQ(options.rotaryAxis, 1);
    EXPECT_FLOAT_EQ(options.rotaryUnitsPerRotation, 360);
    EXPECT_FLOAT_EQ(options.rotaryDiameter, 100);
    EXPECT_FALSE(options.feederEnabled) << "the protocol has no feeder";

    Device().SetBool("rotaryMode", true);
    Device().SetInt("rotaryAxis", 2);
    Device().SetFloat("rotaryDiameter", 60);
    // The same options are filled a second time, so the rotary fields must be overwritten. The
    // units for a turn are still not set in the device and stay at 360.
    w->FillJobOptions(options, Point2(0, 0), 0, Rect2(0, 0, 10, 10));
    EXPECT_TRUE(options.rotaryEnabled);
    EXPECT_EQ(options.rotaryAxis, 2);
    EXPECT_FLOAT_EQ(options.rotaryUnitsPerRotation, 360);
    EXPECT_FLOAT_EQ(options.rotaryDiameter, 60);
}

TEST_F(JobControl, FeederSetupWritesTheDeviceAndTheProjectTheJobReads)
{
    recorder->answers["SupportsFeeder"] = true;
    Device().Height = 400;
    // Stands in for the dialog's modal loop, which would block the test. It finds the fields by
    // object name, fills them in and accepts; the returned code tells the caller that the settings
    // are to be stored.
    w->SetModalDialogRunner([](QDialog* dialog) {
        EXPECT_TRUE(qobject_cast<FeederOptions*>(dialog));
        dialog->show();
        dialog->findChild<QCheckBox*>("cbEnableFeeding")->setChecked(true);
        dialog->findChild<QSpinBox*>("sbRepeatCount")->setValue(2);
        dialog->accept();
        return int(QDialog::Accepted);
    });
    ui->actionFeeder_Setup->trigger();
    w->SetModalDialogRunner({});
    bool enabled = false;
    // GetBool returns whether the setting exists and passes its value through the second argument,
    // so both are checked.
    EXPECT_TRUE(Device().GetBool("Feeder_Enable", enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(state.document->autoFeed.enabled);
    JobOutputOptions options;
    // This closes the circle: the values entered in the dialog must come out in the options of the
    // next job. The job's height of 30 leaves a distance to feed, without which the feeder would
    // be switched off.
    w->FillJobOptions(options, Point2(0, 0), 0, Rect2(0, 0, 50, 30));
    EXPECT_TRUE(options.feederEnabled);
    EXPECT_EQ(options.repeatCount, 2);
}

} // namespace
