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

#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/protocol_grbl.h"
#include "gcode/streamrig.h"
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
