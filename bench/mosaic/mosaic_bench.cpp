// The head-mounted camera's mosaic: 5 x 5 and 15 x 15 tiles of 640 x 480 and
// 2592 x 1944 pixels added to the mosaic (ms per tile), and the overlay
// refresh the capture does after every tile (the mosaic handed to the
// canvas's picture shape), up to the largest mosaic of 12000 x 8000 pixels.
// Reports the process's peak resident memory. BM_TileOnCanvas is one tile
// from the camera to the window, on the road the capture takes and on the
// road it replaced.
#include "camera/headcameramosaic.h"
#include "document/bitmapshape.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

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

// One tile as the user waits for it, on a mosaic of `w` x `h` pixels: the
// tile painted into the mosaic, the mosaic handed to the overlay shape, and
// the canvas drawing that shape into a window of 1280 x 800 the way it paints
// the camera overlay. shared 1: the shape is given the mosaic's own pixels
// and mirrors them by its transform (the capture's road); shared 0: the road
// it replaced, the whole mosaic mirrored into the shape and converted into a
// display pixmap after every tile.
void BM_TileOnCanvas(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const bool shared = state.range(2) != 0;
    // A camera of 2592 x 1944 whose tile is 80 x 60 mm at 16 px/mm gives a
    // mosaic of w x h pixels over a rectangle of w/16 x h/16 mm.
    HeadCameraMosaic m;
    m.scaleX = m.scaleY = 2592.0f / 80.0f;
    m.SetCameraResolution(2592.0f, 1944.0f);
    const float rectW = float(w) / 16.0f;
    const float rectH = float(h) / 16.0f;
    m.SetWorkArea(rectW, rectH);
    m.Plan(Rect2(0, 0, rectW, rectH), 16.0f);
    const QVector<HeadCameraMosaic::Position> positions = m.Positions();
    QImage tile(2592, 1944, QImage::Format_ARGB32);
    tile.fill(QColor(120, 160, 200));
    BitmapShape shape;
    shape.SetKeepOwnImage(true, true);
    QImage window(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const double fit = std::min(1280.0 / rectW, 800.0 / rectH);
    const QTransform view(fit, 0, 0, -fit, 0, rectH * fit);
    int next = 0;
    qint64 tiles = 0;
    qint64 ns = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const HeadCameraMosaic::Position& p = positions.at(next);
        next = (next + 1) % positions.size();
        clock.start();
        m.AddTile(tile, Point2(p.x, p.y), p.row > 0, p.row % 2 == 0);
        shape.halfWidth = shape.halfHeight = 0;
        bool ok = false;
        Matrix2x3 flip;
        QPixmap pixmap;
        if (shared) {
            ok = shape.SetImage(m.SharedImage(), false, false, true);
            flip.m22 = -1.0f;
            pixmap = shape.GetDisplayPixmap(1.0f);
        } else {
            ok = shape.SetImage(m.image, true, false, true);
            pixmap = QPixmap::fromImage(shape.sourceImage);
        }
        shape.SetTransform(flip.Multiply(Matrix2x3::FromTranslation(m.captureRect.Center())));
        const double sw = 2.0 * shape.halfWidth;
        const double sh = 2.0 * shape.halfHeight;
        QPainter painter(&window);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setTransform(QTransform::fromTranslate(-sw / 2.0, -sh / 2.0)
                             * shape.GetWorldMatrix().ToQTransform() * view);
        painter.drawPixmap(QRectF(0, 0, sw, sh), pixmap, QRectF(pixmap.rect()));
        painter.end();
        ns += clock.nsecsElapsed();
        ++tiles;
        benchmark::DoNotOptimize(ok);
    }
    state.counters["msPerTile"] = tiles ? double(ns) / 1e6 / double(tiles) : 0.0;
    state.counters["mosaicW"] = m.image.width();
    state.counters["mosaicH"] = m.image.height();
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
// Run one case to a process for its own peak memory, e.g.
// --benchmark_filter='BM_TileOnCanvas/w:12000/h:8000/shared:1'.
BENCHMARK(BM_TileOnCanvas)
    ->ArgNames({"w", "h", "shared"})
    ->Args({4800, 3375, 0})
    ->Args({4800, 3375, 1})
    ->Args({7200, 5400, 0})
    ->Args({7200, 5400, 1})
    ->Args({12000, 8000, 0})
    ->Args({12000, 8000, 1})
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
