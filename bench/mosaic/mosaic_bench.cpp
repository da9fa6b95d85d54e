// The head-mounted camera's mosaic: 5 x 5 and 15 x 15 tiles of 640 x 480 and
// 2592 x 1944 pixels added to the mosaic (ms per tile), and the overlay
// refresh the capture does after every tile (the mosaic handed to the
// canvas's picture shape), up to the largest mosaic of 12000 x 8000 pixels.
// Reports the process's peak resident memory.
#include "camera/headcameramosaic.h"
#include "document/bitmapshape.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <sys/resource.h>

namespace {

double MosaicPeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A camera of `w` x `h` pixels at a scale that makes its tile 80 x 60 mm,
// over a capture rectangle of `grid` x `grid` positions.
HeadCameraMosaic MosaicPlanned(int w, int h, int grid)
{
    HeadCameraMosaic m;
    m.scaleX = m.scaleY = float(w) / 80.0f;
    m.SetCameraResolution(float(w), float(h));
    const float rectW = 60.0f * float(grid);
    const float rectH = 45.0f * float(grid);
    m.SetWorkArea(rectW, rectH);
    m.Plan(Rect2(0, 0, rectW, rectH), 16.0f);
    return m;
}

void BM_AddTile(benchmark::State& state)
{
    const int grid = int(state.range(0));
    const bool big = state.range(1) != 0;
    const int w = big ? 2592 : 640;
    const int h = big ? 1944 : 480;
    QImage tile(w, h, QImage::Format_ARGB32);
    tile.fill(QColor(120, 160, 200));
    HeadCameraMosaic m = MosaicPlanned(w, h, grid);
    const QVector<HeadCameraMosaic::Position> positions = m.Positions();
    qint64 tiles = 0;
    qint64 ns = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        for (const HeadCameraMosaic::Position& p : positions) {
            m.AddTile(tile, Point2(p.x, p.y), p.row > 0, p.row % 2 == 0);
            ++tiles;
        }
        ns += clock.nsecsElapsed();
        benchmark::DoNotOptimize(m.image.constBits());
    }
    state.counters["msPerTile"] = tiles ? double(ns) / 1e6 / double(tiles) : 0.0;
    state.counters["mosaicW"] = m.image.width();
    state.counters["mosaicH"] = m.image.height();
    state.counters["peakMB"] = MosaicPeakMb();
}

// The refresh after a tile: the whole mosaic given to the overlay shape as
// it is (transparency kept), the way the capture shows it while it grows.
void BM_OverlayRefresh(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    QImage mosaic(w, h, QImage::Format_ARGB32);
    mosaic.fill(QColor(255, 255, 255, 0));
    mosaic.setDotsPerMeterX(16000);
    mosaic.setDotsPerMeterY(16000);
    BitmapShape shape;
    shape.SetKeepOwnImage(true, true);
    for (auto _ : state) {
        // Each tile changes the mosaic, so the shape never gets the same
        // picture twice.
        mosaic.setPixel(0, 0, qRgba(1, 2, 3, 4));
        shape.halfWidth = shape.halfHeight = 0;
        const bool ok = shape.SetImage(mosaic, true, false, true);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["peakMB"] = MosaicPeakMb();
}

} // namespace

BENCHMARK(BM_AddTile)->ArgNames({"grid", "big"})->ArgsProduct({{5, 15}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayRefresh)
    ->ArgNames({"w", "h"})
    ->Args({4800, 3375})
    ->Args({7200, 5400})
    ->Args({12000, 8000})
    ->Unit(benchmark::kMillisecond);

// The picture shape needs a GUI application (run with QT_QPA_PLATFORM=offscreen
// where there is no display).
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
