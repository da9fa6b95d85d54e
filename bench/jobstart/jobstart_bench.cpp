// Start to hand-over for a design of 20,000 rectangles on a GRBL machine, by
// phase: the window's walks over the design (output shapes and reference
// bounds), the plan (CutBuilder::Build), the G-code (GenerateCuts) and the
// hand-over to a connected streaming thread (StartJob), plus the whole click
// from the Start button to StartJob; and saving a large machine file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>

#include "app/mainwindow.h"
#include "app/runapplication.h"
#include "devicecore/deviceprofile.h"
#include "devicecore/protocolregistry.h"
#include "document/document.h"
#include "document/layerlists.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "gcode/joboutputoptions.h"
#include "gcode/protocol_grbl.h"
#include "layers/devicelayers.h"
#include "gcode/streamrig.h"
#include "planning/cutbuilder.h"
#include "services/preferences.h"
#include "support/grblpeer.h"
#include "ui_mainwindow.h"

namespace {

// The window, plan, G-code and click benchmarks share one design, built once in a function-local
// static the first time it is asked for. Creating the GRBL protocol through the replaced factory
// also records it in a global pointer, which the plan and G-code benchmarks use directly and the
// click benchmark reads to see what arrived. The phases before the measured one run ahead of the
// timing loop, so each figure covers its own phase. The save benchmarks work on generated bytes
// instead of the design.
constexpr int kShapes = 20000;

// GRBL that counts itself connected and keeps the job instead of streaming
// it: the Start click ends at the hand-over.
class HandOverGrbl : public Protocol_GRBL
{
public:
    bool IsConnected() override { return true; }
    bool CanSend() override { return true; }
    // Keeping the array shares its bytes by Qt's implicit sharing, so this adds next to nothing to
    // the measured click.
    int StartJob(const QByteArray& data, bool, bool) override
    {
        kept = data;
        return TransferDone;
    }
    QByteArray kept;
};

// Not an owner: it points at the protocol most recently made by the factory and is valid only
// while the holder of that unique_ptr keeps it.
HandOverGrbl* current = nullptr;

std::unique_ptr<Protocol> MakeHandOverGrbl()
{
    auto p = std::make_unique<HandOverGrbl>();
    current = p.get();
    return p;
}

// The members' order matters: the window is declared after the state, so it is also destroyed
// before it.
struct Fixture {
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindow> window;

    Fixture()
    {
        state = std::make_unique<AppState>();
        RegisterAppResources();
        // Answers a message box with its default button, so that no box waits for a user during a
        // run.
        SetMessageBoxResponder([](const MessageBoxCall& call) { return call.defaultButton; });
        window = std::make_unique<MainWindow>();
        // After the window registered the protocol classes.
        SetProtocolFactory(QStringLiteral("GRBL"), &MakeHandOverGrbl);
        auto device = std::make_unique<DeviceProfile>();
        device->Name = QStringLiteral("GRBL");
        device->Width = 1000;
        device->Height = 1000;
        device->ConnectionType = kConnNone;
        state->preferences->DeviceList.push_back(std::move(device));
        state->preferences->DefaultDevice = 0;
        window->RefreshDeviceList();
        LoadDeviceCutSettings();
        CutSetting* layer = GetCutSetting(0, false);
        for (int i = 0; i < kShapes; ++i) {
            auto r = std::make_unique<RectShape>(2.0f, 1.5f);
            // Lays the shapes out row by row, 141 to a row and 7 mm apart. Shape 140 sits at (985,
            // 5), shape 141 starts the next row at (5, 12), and the last, 19999, lands at (831,
            // 992), still inside the 1000 x 1000 bed.
            r->SetTransform(Matrix2x3::FromTranslation(Point2(5.0f + (i % 141) * 7.0f, 5.0f + (i / 141) * 7.0f)));
            r->layer = layer;
            state->document->AddShape(std::move(r), false);
        }
        // Comes after the shapes are added, because the click benchmark needs an enabled Start
        // button: click() on a disabled one does nothing.
        window->UpdateJobButtons();
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_WindowWalks(benchmark::State& s)
{
    Fixture& f = Shared();
    for (auto _ : s) {
        QList<Shape*> shapes;
        f.window->CollectOutputShapes(shapes);
        Rect2 bounds;
        f.window->GetOutputBounds(bounds, true, false);
        benchmark::DoNotOptimize(bounds);
    }
}
BENCHMARK(BM_WindowWalks)->Unit(benchmark::kMillisecond);

void BM_Build(benchmark::State& s)
{
    Fixture& f = Shared();
    QList<Shape*> shapes;
    f.window->CollectOutputShapes(shapes);
    for (auto _ : s) {
        // A fresh builder for each pass, so no pass starts from the results of the one before; its
        // construction and destruction are timed too.
        CutBuilder plan;
        plan.SetOption(CutBuilder::Optimize, true);
        plan.Build(shapes, Point2(0, 0), current, Matrix2x3());
        benchmark::DoNotOptimize(plan.shapes.size());
    }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_GenerateCuts(benchmark::State& s)
{
    Fixture& f = Shared();
    QList<Shape*> shapes;
    f.window->CollectOutputShapes(shapes);
    CutBuilder plan;
    plan.SetOption(CutBuilder::Optimize, true);
    plan.Build(shapes, Point2(0, 0), current, Matrix2x3());
    for (auto _ : s) {
        JobOutputOptions options;
        QByteArray data;
        current->GenerateCuts(plan, options, data, 0);
        // Overwritten on every pass, so the counter shows the size of the last job and not a sum.
        s.counters["bytes"] = double(data.size());
    }
}
BENCHMARK(BM_GenerateCuts)->Unit(benchmark::kMillisecond);

// The real hand-over: StartJob on a GRBL whose streaming thread is connected
// to a scripted controller; one hand-over, then the stream is stopped.
void BM_HandOver(benchmark::State& s)
{
    Fixture& f = Shared();
    QList<Shape*> shapes;
    f.window->CollectOutputShapes(shapes);
    CutBuilder plan;
    plan.SetOption(CutBuilder::Optimize, true);
    plan.Build(shapes, Point2(0, 0), current, Matrix2x3());
    JobOutputOptions options;
    QByteArray data;
    current->GenerateCuts(plan, options, data, 0);
    StreamRig<Protocol_GRBL, GrblPeer> rig;
    // The order counts: the rig is started first, then the controller must have received "$I", and
    // only then is it left to settle. A failure at one step skips those after it.
    if (!rig.Start() || !rig.peer.WaitForLine("$I", 5000) || !rig.Settle()) {
        s.SkipWithError("the scripted controller did not connect");
        return;
    }
    for (auto _ : s) {
        if (rig.protocol.StartJob(data, false, false) != Protocol::TransferDone) {
            s.SkipWithError("the hand-over failed");
            return;
        }
    }
    // Stopping and waiting stand outside the loop, so they are not timed.
    rig.protocol.Stop();
    rig.WaitIdle(30000);
}
// Held to one iteration because the stream is stopped only after the loop; a second pass would
// call StartJob with the first job still running.
BENCHMARK(BM_HandOver)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StartClickToStartJob(benchmark::State& s)
{
    Fixture& f = Shared();
    for (auto _ : s) {
        // Emptied before each click, so that a filled array afterwards proves this click delivered
        // the job and not an earlier one.
        current->kept.clear();
        f.window->Form()->pbStart->click();
        if (current->kept.isEmpty()) {
            s.SkipWithError("the job was not handed over");
            return;
        }
    }
}
BENCHMARK(BM_StartClickToStartJob)->Unit(benchmark::kMillisecond)->Iterations(3);

// Saving a 256 MiB machine file through the window (chunked writes with
// their progress, the commit of the temporary file), against a single
// write of the same bytes through a temporary file as the baseline.
constexpr qint64 kMachineFileBytes = 256LL * 1024 * 1024;

QByteArray MachineFileData()
{
    QByteArray data(int(kMachineFileBytes), '\0');
    // Repeats a 15-byte line, newline included. 256 MiB is 268,435,456 bytes, one more than a
    // multiple of 15, so the data ends with a lone "G". The size still fits the int casts.
    for (qint64 i = 0; i < kMachineFileBytes; ++i)
        data[int(i)] = char("G1 X12.5 Y7.25\n"[i % 15]);
    return data;
}

void BM_SaveMachineFile(benchmark::State& s)
{
    Fixture& f = Shared();
    const QByteArray data = MachineFileData();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.gc"));
    // The responder holds path by reference, so it must be removed before this function returns;
    // that is why a failed save leaves the loop with break and not return.
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{path}; });
    for (auto _ : s) {
        if (!f.window->SaveMachineFile(data)) {
            s.SkipWithError("the machine file was not written");
            break;
        }
    }
    SetFileDialogResponder(nullptr);
    s.SetBytesProcessed(s.iterations() * kMachineFileBytes);
}
BENCHMARK(BM_SaveMachineFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveBaselineOneWrite(benchmark::State& s)
{
    const QByteArray data = MachineFileData();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.gc"));
    for (auto _ : s) {
        QSaveFile file(path);
        // A short write counts as a failure, and the target file appears only once commit()
        // succeeds.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            s.SkipWithError("the baseline file was not written");
            break;
        }
    }
    s.SetBytesProcessed(s.iterations() * kMachineFileBytes);
}
BENCHMARK(BM_SaveBaselineOneWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // The environment is set before QApplication is constructed, since that is when Qt picks its
    // platform plugin. Settings and home point into the temporary folder, which keeps the user's
    // own out of the run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KX_SETTINGSFOLDER", (home.path() + "/settings").toLocal8Bit());
    qputenv("HOME", (home.path() + "/home").toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The static fixture would otherwise outlive main and with it the QApplication, which widgets
    // need while they are destroyed. The window goes first, then the state. If no benchmark has
    // used the fixture, this call builds it.
    Shared().window.reset();
    Shared().state.reset();
    return 0;
}
