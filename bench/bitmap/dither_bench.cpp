// Reduction of a photograph-sized grey picture by the error-diffusion
// kernels and by the halftone screen, whose three bands run at once.
#include <QImage>
#include <benchmark/benchmark.h>

#include "bitmap/ditherer.h"
#include "bitmap/halftoneimage.h"

namespace {

QImage Gradient(int size)
{
    QImage image(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < size; ++x)
            row[x] = uchar((x + y) * 255 / (2 * size));
    }
    return image;
}

void BM_Stucki(benchmark::State& state)
{
    Ditherer d;
    d.Init(1.0f);
    const QImage image = Gradient(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(d.DitherStucki(image, 128));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_Stucki)->Arg(1000)->Arg(3000);

void BM_Halftone(benchmark::State& state)
{
    Ditherer d;
    d.Init(1.0f);
    const QImage image = Gradient(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(HalftoneImage(d, image, 6.0f, 22.5f));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_Halftone)->Arg(1000)->Arg(3000)->UseRealTime();

} // namespace

// main() is in adjustimage_bench.cpp: the dialog needs a QApplication.
