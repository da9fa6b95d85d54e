// The main road: a saved project opened in the window, a GRBL device whose
// port is a pseudo-terminal with a scripted GRBL behind it, and Start.
#include "app/mainwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include <sys/stat.h>

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
#include "machine/consolewidget.h"
#include "machine/laserstatus.h"
#include "platform/folders.h"
#include "services/preferences.h"
#include "support/grblpeer.h"
#include "ui_mainwindow.h"
#include "support/testtime.h"

namespace {

// GRBL as the program drives it, keeping the bytes each job hands over.
class KeepingGrbl : public Protocol_GRBL
{
public:
    int StartJob(const QByteArray& data, bool fromFile, bool machineCommand) override
    {
        kept = data;
        return Protocol_GRBL::StartJob(data, fromFile, machineCommand);
    }
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override
    {
        const bool made = Protocol_GRBL::GenerateCuts(plan, options, out, extra);
        generated = out;
        return made;
    }
    QByteArray kept;
    QByteArray generated;
};

KeepingGrbl* keeping = nullptr;

std::unique_ptr<Protocol> MakeKeeping()
{
    auto p = std::make_unique<KeepingGrbl>();
    keeping = p.get();
    return p;
}

std::unique_ptr<Protocol> MakePlainGrbl() { return std::make_unique<Protocol_GRBL>(); }

// Runs the window's event loop and status work until `done` or the time is up.
bool PumpUntil(MainWindow& w, const std::function<bool()>& done, int timeoutMs)
{
    return WaitUntil(
        [&] {
            w.DrainMessageQueue();
            return done();
        },
        timeoutMs);
}

// A GRBL device whose port is a pseudo-terminal with a scripted GRBL
// behind it, connected and settled, and the fixture project opened.
class JobRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAppResources();
        QDir(GetSettingsFolder()).removeRecursively();
        QDir().mkpath(GetSettingsFolder());
        ASSERT_TRUE(peer.Open());
        peer.SetBytesPerSecond(46080);
        peer.SetLineRate(4000);
        {
            Preferences prefs;
            auto d = std::make_unique<DeviceProfile>();
            d->Name = "GRBL";
            d->Width = 400;
            d->Height = 300;
            d->ConnectionType = kConnSerial;
            d->SetString("CommPort", peer.SlavePath());
            d->SetBool("EnableDTR", true);
            prefs.DeviceList.push_back(std::move(d));
            prefs.DefaultDevice = -1;
            ASSERT_TRUE(prefs.Save(GetSettingsFolder() + "/prefs.ini"));
        }
        previous = SetMessageBoxResponder([this](const MessageBoxCall& call) {
            titles << call.title;
            return call.defaultButton;
        });
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(SetProtocolFactory("GRBL", &MakeKeeping));
        state.preferences->DefaultDevice = 0;
        w->RefreshDeviceList();
        ASSERT_TRUE(keeping) << "the device got no protocol";
        // The protocol starts from a timer a moment after its connection.
        ASSERT_TRUE(PumpUntil(*w, [this] { return !w->ProtocolStartPending(); }, 10000));
        ASSERT_TRUE(peer.WaitForLine("$I", 30000)) << "the port was not opened";
        ASSERT_TRUE(PumpUntil(*w, [] { return keeping->IsConnected() && !keeping->IsJobRunning(); }, 10000));
        // What the connect sent is done with; the job is what follows.
        ASSERT_TRUE(PumpUntil(*w, [this] { return peer.Pty().Quiet(); }, 30000));
        PumpUntil(*w, [] { return false; }, 300);
        peer.Pty().ClearReceived();

        ASSERT_TRUE(dir.isValid());
        const QString project = dir.filePath("square_and_circle.kstx2");
        ASSERT_TRUE(QFile::copy(KX_SOURCE_DIR "/tests/endtoend/data/square_and_circle.kstx2", project));
        w->LoadProject(project, false, false, true);
        ASSERT_EQ(state.document->CountShapes(), 2);
    }
    void TearDown() override
    {
        w.reset();
        keeping = nullptr;
        SetProtocolFactory("GRBL", &MakePlainGrbl);
        SetMessageBoxResponder(previous);
        SetFileDialogResponder(nullptr);
    }
    bool WaitForCompletion()
    {
        return PumpUntil(
            *w, [this] { return w->MessageLabel()->text().startsWith("Stream completed in"); }, 60000);
    }

    AppState state;
    ScopedSerialPorts noSystemPorts;
    GrblPeer peer;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> w;
    QStringList titles;
    MessageBoxResponder previous;
};

} // namespace

TEST_F(JobRoad, StartStreamsTheOpenedProjectToTheController)
{
    ASSERT_TRUE(w->Form()->pbStart->isEnabled());
    ASSERT_FALSE(keeping->IsJobRunning());
    w->Form()->pbStart->click();
    ASSERT_FALSE(keeping->kept.isEmpty()) << titles.join("|").toStdString();
    ASSERT_TRUE(WaitForCompletion()) << w->MessageLabel()->text().toStdString();
    EXPECT_TRUE(titles.isEmpty()) << titles.join("|").toStdString();
    EXPECT_FALSE(peer.Overflowed());
    EXPECT_EQ(peer.ReceivedText(), GrblWire(keeping->kept));
    EXPECT_TRUE(peer.ReceivedText().endsWith("M2\n"));
}

TEST_F(JobRoad, ASavedMachineFileIsTheJobAndRunsAsItWasSaved)
{
    const QString saved = dir.filePath("my.job.gc");
    QList<FileDialogRequest> requests;
    SetFileDialogResponder([&](const FileDialogRequest& request, int&) {
        requests << request;
        return QStringList{saved};
    });
    w->Form()->pbSaveToUFile->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].caption, "Save GCode");
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    EXPECT_EQ(bytes, keeping->generated) << "the file is the generated job, byte for byte";
    EXPECT_TRUE(keeping->kept.isEmpty()) << "saving sends nothing";
    EXPECT_TRUE(titles.isEmpty()) << titles.join("|").toStdString();

    const QByteArray jobName = state.document->jobFileName;
    w->Form()->pbRunFile->click();
    ASSERT_EQ(keeping->kept, bytes);
    ASSERT_TRUE(WaitForCompletion()) << w->MessageLabel()->text().toStdString();
    EXPECT_EQ(state.document->jobFileName, jobName) << "the job name comes back after the run";
    EXPECT_FALSE(peer.Overflowed());
    EXPECT_EQ(peer.ReceivedText(), GrblWire(bytes));
    EXPECT_TRUE(titles.isEmpty()) << titles.join("|").toStdString();
}

namespace {

QString StatusLine(MainWindow& w) { return w.Form()->lsLaserStatus->Text(); }

} // namespace

// The device homes at connect (its default) and the controller answers "$H"
// with "ok" and "?" with an Idle report: Frame traces the job, the panel comes
// back to Ready, and the machine takes the next command.
TEST_F(JobRoad, FrameTracesTheJobAndTheMachineIsReadyAgain)
{
    ASSERT_TRUE(state.deviceProfile->HomeOnStartup);
    ASSERT_TRUE(w->Form()->pbFrame->isEnabled());
    w->Form()->pbFrame->click();
    const auto frameLines = [this] {
        int moves = 0;
        for (const QByteArray& line : peer.Lines())
            moves += line.startsWith("G1") && !line.startsWith("G17");
        return moves;
    };
    ASSERT_TRUE(PumpUntil(
        *w, [&] { return frameLines() >= 4 && !keeping->IsJobRunning() && StatusLine(*w) == "Ready"; }, 30000))
        << "status " << StatusLine(*w).toStdString() << ", message " << w->MessageLabel()->text().toStdString()
        << ", controller got:\n"
        << peer.ReceivedText().toStdString();
    EXPECT_EQ(frameLines(), 4) << peer.ReceivedText().toStdString();
    EXPECT_FALSE(w->MessageLabel()->text().contains("could not")) << w->MessageLabel()->text().toStdString();
    EXPECT_TRUE(titles.isEmpty()) << titles.join("|").toStdString();
    // Every control works again.
    peer.Pty().ClearReceived();
    w->Form()->pbHome->click();
    EXPECT_TRUE(PumpUntil(*w, [&] { return peer.ReceivedText().contains("$H"); }, 10000))
        << peer.ReceivedText().toStdString();
}

// A controller that stops answering fails the frame: the panel does not stay
// busy, the reason is shown, and once it answers again so do the controls.
TEST_F(JobRoad, AFrameThatFailsLeavesTheMachineUsable)
{
    peer.SetSilent(true);
    w->Form()->pbFrame->click();
    ASSERT_TRUE(PumpUntil(*w, [&] { return !keeping->IsJobRunning() && StatusLine(*w) == "Ready"; }, 30000))
        << "status " << StatusLine(*w).toStdString();
    EXPECT_FALSE(w->MessageLabel()->text().isEmpty()) << "the reason is shown";
    peer.SetSilent(false);
    peer.Pty().ClearReceived();
    w->Form()->pbFrame->click();
    EXPECT_TRUE(PumpUntil(
        *w, [&] { return peer.ReceivedText().contains("G1Y20") && !keeping->IsJobRunning(); }, 30000))
        << peer.ReceivedText().toStdString();
}

// A stopped job says so wherever it is reported, never "completed"; while it
// runs Start is disabled and a pause reads "Paused".
TEST_F(JobRoad, AStoppedJobSaysStoppedAndThePanelShowsPauseAndRun)
{
    peer.SetLineRate(20);
    w->Form()->pbStart->click();
    ASSERT_TRUE(PumpUntil(*w, [&] { return StatusLine(*w).startsWith("Busy") && peer.Lines().size() >= 3; }, 30000))
        << StatusLine(*w).toStdString();
    EXPECT_FALSE(w->Form()->pbStart->isEnabled()) << "Start while a job runs";
    EXPECT_FALSE(w->Form()->pbFrame->isEnabled()) << "Frame while a job runs";

    w->Form()->pbPause->click();
    ASSERT_TRUE(PumpUntil(*w, [&] { return StatusLine(*w).startsWith("Paused"); }, 30000))
        << StatusLine(*w).toStdString();
    EXPECT_EQ(w->Form()->pbPause->text(), "Resume");

    w->Form()->pbStop->click();
    ASSERT_TRUE(PumpUntil(
        *w, [&] { return !keeping->IsJobRunning() && w->MessageLabel()->text().startsWith("Job stopped after"); },
        30000))
        << w->MessageLabel()->text().toStdString();
    ASSERT_TRUE(PumpUntil(*w, [&] { return StatusLine(*w) == "Ready"; }, 30000)) << StatusLine(*w).toStdString();
    EXPECT_FALSE(w->Console()->Text().contains("completed")) << w->Console()->Text().toStdString();
    EXPECT_TRUE(w->Console()->Text().contains("Job stopped after")) << w->Console()->Text().toStdString();
    EXPECT_TRUE(w->Form()->pbStart->isEnabled());
    EXPECT_TRUE(w->Form()->pbFrame->isEnabled());
}

// A FIFO (or, as root, a device node) at the chosen path is refused with a
// message and left as it is: a save renamed over it would replace it.
TEST_F(JobRoad, SaveGCodeRefusesAFifoAndLeavesItInPlace)
{
    const QString fifo = dir.filePath("pipe.gc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{fifo}; });
    w->Form()->pbSaveToUFile->click();
    EXPECT_EQ(titles, QStringList{"Save failed"});
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList({"pipe*"}, QDir::AllEntries | QDir::System), QStringList{"pipe.gc"});
    EXPECT_TRUE(keeping->kept.isEmpty()) << "saving sends nothing";
}
