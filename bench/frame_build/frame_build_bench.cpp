// The live framing dialog's outline build: 10,000 small paths, and one
// 4000 x 4000 picture traced by its ink; and a pure jog, which must only
// move the offset and make the timer resend the set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "document/bitmapshape.h"
#include "document/document.h"
#include "document/rectshape.h"
#include "foundation/appstate.h"
#include "machine/frameadvanced.h"
#include "services/preferences.h"
#include "undo/undolist.h"

namespace {

// Application state with the services set up before a dialog is made, and a 300 x 300 work area.
// `shapes` holds bare pointers and `owned` keeps their targets alive, so a rig is declared before
// the dialog that uses it and is destroyed after it.
struct FbRig {
    AppState state;
    std::vector<std::unique_ptr<Shape>> owned;
    QList<Shape*> shapes;
    FbRig()
    {
        state.document = MakeOwned<Document>();
        state.undoList = MakeOwned<UndoList>();
        state.preferences = MakeOwned<Preferences>();
        state.workArea.width = 300;
        state.workArea.height = 300;
    }
};

void BM_BuildTenThousandPaths(benchmark::State& st)
{
    FbRig rig;
    for (int i = 0; i < 10000; ++i) {
        auto rect = std::make_unique<RectShape>(0.4f, 0.4f);
        // Lays out 100 columns by 100 rows at a pitch of 2, from 10 to 208 on both axes: inside
        // the work area, and far enough apart that neighbours don't touch.
        rect->Translate(Point2(10.0f + float(i % 100) * 2.0f, 10.0f + float(i / 100) * 2.0f));
        rig.shapes.append(rect.get());
        rig.owned.push_back(std::move(rect));
    }
    FrameAdvanced dialog;
    dialog.SetShapes(rig.shapes, {});
    for (auto _ : st)
        dialog.BuildFrameShapes();
    st.counters["paths"] = dialog.FramePathCount();
}
BENCHMARK(BM_BuildTenThousandPaths)->Unit(benchmark::kMillisecond);

void BM_BuildPictureInk(benchmark::State& st)
{
    FbRig rig;
    QImage image(4000, 4000, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so it is filled with white before the ink is drawn.
    image.fill(255);
    {
        // The inner scope ends the painter before the image is shared with the bitmap.
        QPainter p(&image);
        p.setBrush(Qt::black);
        // Centres are 180 pixels apart and the ellipses about 160 wide, which leaves some 20 white
        // pixels between neighbours and so 20 separate areas of ink.
        for (int i = 0; i < 20; ++i)
            p.drawEllipse(QPoint(200 + i * 180, 2000), 80, 1500);
    }
    auto bitmap = std::make_unique<BitmapShape>(50.0f, 50.0f);
    bitmap->sourceImage = image;
    bitmap->Translate(Point2(100, 100));
    rig.shapes.append(bitmap.get());
    // The benchmark's argument, 0 or 1, switches this preference, so both settings are timed on
    // the same picture.
    rig.state.preferences->Frame_ImageBounds = st.range(0) != 0;
    FrameAdvanced dialog;
    dialog.SetShapes(rig.shapes, {});
    for (auto _ : st)
        dialog.BuildFrameShapes();
    st.counters["paths"] = dialog.FramePathCount();
}
BENCHMARK(BM_BuildPictureInk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PureJog(benchmark::State& st)
{
    FbRig rig;
    for (int i = 0; i < 10000; ++i) {
        auto rect = std::make_unique<RectShape>(0.4f, 0.4f);
        rect->Translate(Point2(100.0f + float(i % 100) * 0.5f, 100.0f + float(i / 100) * 0.5f));
        rig.shapes.append(rect.get());
        rig.owned.push_back(std::move(rect));
    }
    FrameAdvanced dialog;
    dialog.SetShapes(rig.shapes, {});
    dialog.SetOptions(true, true, true, false, false);
    float step = 0.1f;
    for (auto _ : st) {
        // Scale and rotation are handed back unchanged, so only the offset differs. The
        // alternating sign makes each call a change and keeps a long run from drifting away.
        dialog.ApplyJog(Point2(step, 0.0f), dialog.Scale(), dialog.Rotation());
        step = -step;
    }
}
BENCHMARK(BM_PureJog)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform and settings folder are set before QApplication is built, as Qt reads the
    // platform there. The temporary folder is removed when main returns.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("KX_SETTINGSFOLDER", settings.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
