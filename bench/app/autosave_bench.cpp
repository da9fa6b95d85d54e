// The pause an auto-save causes: the window writes the copy of the project
// and the restore file on its own thread, so the whole write is the time the
// window does not answer.
//
// BM_AutoSave/N: one auto-save (copy through a temporary file, then the
// restore file) of a project of N shapes: a third open paths of 12
// vertices, a third rectangles, a third ellipses, spread over the bed.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "foundation/matrix2x3.h"
#include "layers/layertablebuilder.h"
#include "services/autosavefiles.h"
#include "services/preferences.h"

namespace {

struct AppSetup {
    AppState state;
    AppSetup()
    {
        state.preferences = MakeOwned<Preferences>();
        BuildLayerTable();
    }
};

std::unique_ptr<Document> Project(int shapes)
{
    static AppSetup app;
    auto doc = std::make_unique<Document>();
    doc->SetPathDataSharing(true);
    quint32 s = 12345u;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    };
    for (int i = 0; i < shapes; ++i) {
        const float x = next() * 500.0f;
        const float y = next() * 300.0f;
        switch (i % 3) {
        case 0: {
            auto path = std::make_unique<PathShape>();
            for (int v = 0; v < 12; ++v)
                path->AddVertex(PathVertex::Line(Point2(x + next() * 20.0f, y + next() * 20.0f)));
            for (int v = 0; v + 1 < 12; ++v)
                path->AddPrim(0, v, v + 1);
            doc->AddShape(std::move(path), true);
            break;
        }
        case 1: {
            auto rect = std::make_unique<RectShape>(5.0f + next() * 10.0f, 4.0f, 1.0f);
            rect->SetTransform(Matrix2x3(1, 0, 0, 1, x, y));
            doc->AddShape(std::move(rect), true);
            break;
        }
        default: {
            auto ellipse = std::make_unique<EllipseShape>(3.0f + next() * 8.0f, 3.0f);
            ellipse->SetTransform(Matrix2x3(1, 0, 0, 1, x, y));
            doc->AddShape(std::move(ellipse), true);
            break;
        }
        }
    }
    doc->modified = true;
    return doc;
}

void BM_AutoSave(benchmark::State& state)
{
    auto doc = Project(int(state.range(0)));
    QTemporaryDir dir;
    doc->projectPath = dir.path() + QStringLiteral("/project.kstx2");
    AutoSaveFiles files;
    for (auto _ : state) {
        QString error;
        if (!files.Write(*doc, &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
    }
    state.counters["MB"] = QFileInfo(files.Path()).size() / 1e6;
}
BENCHMARK(BM_AutoSave)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("KX_SETTINGSFOLDER", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
