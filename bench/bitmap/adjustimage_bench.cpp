// One refresh of the Adjust Image dialog's processed view after a slider
// step, on a 12 Mpx photograph (4000 x 3000, 400 x 300 mm at a 0.1 mm line
// interval, Stucki): the tone table, the sharpening blur at the given
// Enhance Radius, the target image at the interval and its dithering.
//
// KX_BENCH_PHOTO names a picture to use instead of the made-up one; the
// script adjustimage_reference.py writes one and runs OpenCV's GaussianBlur
// and ImageMagick's -unsharp on the same picture for comparison.
#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

#include "document/bitmapshape.h"
#include "document/cutsetting.h"
#include "editing/adjustimagedialog.h"
#include "foundation/appstate.h"
#include "services/preferences.h"
#include "ui_adjustimagedialog.h"

namespace {

// Smooth shading with fine texture, like a photograph: both the blur and the
// dithering do their full work on it.
QImage Photo()
{
    const QByteArray path = qgetenv("KX_BENCH_PHOTO");
    if (!path.isEmpty()) {
        QImage image(QString::fromLocal8Bit(path));
        if (!image.isNull())
            return image.convertToFormat(QImage::Format_Grayscale8);
    }
    QImage image(4000, 3000, QImage::Format_Grayscale8);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const double shade = 128 + 90 * std::sin(x / 300.0) * std::cos(y / 211.0);
            row[x] = uchar(std::min(255.0, std::max(0.0, shade + double(seed >> 28) - 8)));
        }
    }
    return image;
}

void BM_ProcessedViewRefresh(benchmark::State& state)
{
    static QImage photo = Photo();
    AppState app;
    app.preferences = MakeOwned<Preferences>();
    QTemporaryDir settings;
    AppState::SettingsFolderCache = settings.path();
    CutSetting layer;
    layer.MakeImageStartValues();
    layer.GetSubLayer().interval = 0.1f;
    BitmapShape bitmap(float(photo.width()) * 0.05f, float(photo.height()) * 0.05f);
    bitmap.SetImage(photo, false, false, false);
    bitmap.layer = &layer;
    bitmap.SetFloatProperty(7, 250.0f); // enhance amount
    bitmap.SetIntProperty(6, int(state.range(0)));
    {
        AdjustImageDialog dialog;
        dialog.InitControls(&bitmap);
        dialog.UpdatePreviews(false, true, true);
        int step = 0;
        for (auto _ : state) {
            // A slider step: the tone table changes, the blur at this radius
            // is kept, the target and its dithering are made again.
            dialog.Form()->hsContrast->setValue(++step % 2 ? 10 : 11);
            dialog.UpdatePreviews(false, true, false);
        }
        dialog.reject();
    }
    AppState::SettingsFolderCache.clear();
    state.SetItemsProcessed(state.iterations() * photo.width() * photo.height());
}
BENCHMARK(BM_ProcessedViewRefresh)->Arg(0)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// trace_bench.cpp: the line art of the trace benchmarks written as a PBM,
// for the benchmark of Trace Image in the real window.
int WriteLineArt(int side, const QString& file);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // --write-line-art <side> <file>: the picture TraceOurs traces, and
    // nothing else.
    if (argc == 4 && qstrcmp(argv[1], "--write-line-art") == 0) {
        QGuiApplication app(argc, argv);
        return WriteLineArt(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
