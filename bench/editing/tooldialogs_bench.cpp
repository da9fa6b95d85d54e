// The live previews of the shape tool windows, as one change of a box costs
// them: the window takes the last preview out of the design, computes the
// new one and puts it in.
//
// BM_GridPreview: a 50 x 50 grid of ordinary copies of one open path of
// 1,000 nodes (2,499 copies put into the design).
// BM_OffsetPreview: the outward offset of 200 rectangles and circles.

#include <QApplication>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "document/document.h"
#include "document/ellipseshape.h"
#include "document/pathshape.h"
#include "document/rectshape.h"
#include "editing/gridarraydialog.h"
#include "editing/offsetdialog.h"
#include "foundation/appstate.h"
#include "foundation/selectionservice.h"
#include "foundation/shapelist.h"
#include "layers/layertablebuilder.h"
#include "services/preferences.h"
#include "ui_gridarraydialog.h"
#include "ui_offsetdialog.h"
#include "undo/undolist.h"

namespace {

class Selection : public SelectionService
{
public:
    ShapeList& GetSelectionList() override { return list; }
    void SetSelection(const QVector<Shape*>& shapes) override
    {
        list.Clear();
        for (Shape* s : shapes)
            list.Add(s);
    }
    ShapeList list;
};

struct Setup {
    AppState state;
    Selection selection;
    Setup()
    {
        state.preferences = MakeOwned<Preferences>();
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.selection = &selection;
        BuildLayerTable();
    }
    ~Setup()
    {
        selection.list.Clear();
        state.selection = nullptr;
    }
};

void BM_GridPreview(benchmark::State& st)
{
    Setup app;
    auto path = std::make_unique<PathShape>();
    for (int i = 0; i < 1000; ++i)
        path->AddVertex(PathVertex::Line(float(i) * 0.01f, 5.0f * std::sin(float(i) * 0.05f)));
    for (int i = 0; i + 1 < 1000; ++i)
        path->AddPrim(PathPrim::LineType, i, i + 1);
    Shape* source = path.get();
    app.state.document->AddShape(std::move(path), true);
    app.selection.SetSelection({source});
    GridArrayDialog dialog(nullptr, true, nullptr);
    dialog.show();
    dialog.Form()->sbRows->setValue(50);
    int cols = 50;
    for (auto _ : st) {
        // Alternate so that every round is a real change.
        cols = cols == 50 ? 49 : 50;
        dialog.Form()->sbCols->setValue(cols);
    }
    dialog.reject();
}
BENCHMARK(BM_GridPreview)->Unit(benchmark::kMillisecond);

void BM_OffsetPreview(benchmark::State& st)
{
    Setup app;
    QVector<Shape*> shapes;
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<Shape> s;
        if (i % 2)
            s = std::make_unique<RectShape>(4.0f, 3.0f);
        else
            s = std::make_unique<EllipseShape>(3.0f, 3.0f);
        s->Translate(Point2(float(i % 20) * 12.0f, float(i / 20) * 12.0f));
        shapes << s.get();
        app.state.document->AddShape(std::move(s), true);
    }
    app.selection.SetSelection(shapes);
    OffsetDialog dialog(nullptr);
    dialog.show();
    bool inward = false;
    for (auto _ : st) {
        inward = !inward;
        (inward ? dialog.Form()->rbInward : dialog.Form()->rbOutward)->click();
    }
    dialog.reject();
}
BENCHMARK(BM_OffsetPreview)->Unit(benchmark::kMillisecond);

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
