// The nesting hand-off of 2,000 parts: conversion, containment, the grown
// outlines, the file written, and the returned file (the hand-off itself,
// handed back untouched) read and applied. The waiting box and the file
// dialog are answered at once.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "document/document.h"
#include "document/rectshape.h"
#include "editing/shapenester.h"
#include "foundation/appstate.h"
#include "foundation/filedialog.h"
#include "foundation/widgets/messagebox.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

void BM_NestHandOff(benchmark::State& state)
{
    AppState app;
    app.document = MakeOwned<Document>();
    app.undoList = MakeOwned<UndoList>();
    app.preferences = MakeOwned<Preferences>();
    QVector<Shape*> shapes;
    for (int k = 0; k < int(state.range(0)); ++k) {
        auto r = std::make_unique<RectShape>(4.0f, 3.0f, 1.0f);
        r->SetTransform(Matrix2x3::FromTranslation(Point2(float(k % 50) * 12.0f, float(k / 50) * 10.0f)));
        shapes.append(r.get());
        app.document->AddShape(std::move(r), false);
    }
    // The hand-off goes to the Downloads folder of a home of its own.
    QTemporaryDir work;
    qputenv("HOME", work.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (work.path() + "/config").toLocal8Bit());
    const QString returned = work.filePath("nested.svg");
    const QString handOff = ShapeNester::HandOffPath();
    SetMessageBoxResponder([&](const MessageBoxCall&) {
        QFile::remove(returned);
        QFile::copy(handOff, returned);
        return 0;
    });
    SetFileDialogResponder([&](const FileDialogRequest&, int&) { return QStringList{returned}; });
    for (auto _ : state) {
        ShapeNester nester;
        if (!nester.NestShapes(shapes))
            state.SkipWithError("the hand-off failed");
        app.undoList->Clear();
    }
    SetMessageBoxResponder({});
    SetFileDialogResponder({});
}
BENCHMARK(BM_NestHandOff)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
