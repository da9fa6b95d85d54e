// The preview picture: the project thumbnail is drawn on every save, and the
// first DSP family draws two pictures for every job file.

#include <QBuffer>
#include <QImage>

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

#include "document/cutsetting.h"
#include "document/layerentry.h"
#include "document/rectshape.h"
#include "document/thumbnailrenderer.h"
#include "foundation/appstate.h"

namespace {

struct Design {
    LayerEntry entry;
    CutSetting layer;
    std::vector<std::unique_ptr<RectShape>> owned;
    QVector<Shape*> shapes;
    explicit Design(int count)
    {
        entry.color = QColor(Qt::red);
        layer.SetLayerEntry(&entry);
        // A grid of small squares over a 600 x 400 mm bed.
        for (int i = 0; i < count; ++i) {
            auto r = std::make_unique<RectShape>(1.5f, 1.5f);
            r->SetTransform(Matrix2x3::FromTranslation(Point2(float(i % 200) * 3.0f, float(i / 200) * 4.0f)));
            r->layer = &layer;
            shapes.append(r.get());
            owned.push_back(std::move(r));
        }
    }
};

// As the project's save does it: 256 x 256, antialiased, saved as PNG.
void BM_ProjectThumbnail(benchmark::State& state)
{
    AppState app;
    Design design(int(state.range(0)));
    for (auto _ : state) {
        ThumbnailRenderer renderer;
        renderer.SetImageSize(256, 256);
        renderer.SetShapes(design.shapes);
        renderer.Render(true, true);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        renderer.Image().save(&buffer, "PNG");
        benchmark::DoNotOptimize(png.size());
    }
}
BENCHMARK(BM_ProjectThumbnail)->Arg(20000)->Unit(benchmark::kMillisecond);

// The first DSP family's large picture: 1200 x 1200, scaled to 300 x 300
// and dithered to one bit.
void BM_DspLargePreview(benchmark::State& state)
{
    AppState app;
    Design design(int(state.range(0)));
    for (auto _ : state) {
        ThumbnailRenderer renderer;
        renderer.SetImageSize(1200, 1200);
        renderer.SetShapes(design.shapes);
        renderer.Render(false, false);
        renderer.ScaleImage(300, 300);
        renderer.DitherToMono();
        benchmark::DoNotOptimize(renderer.Image().bits());
    }
}
BENCHMARK(BM_DspLargePreview)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

