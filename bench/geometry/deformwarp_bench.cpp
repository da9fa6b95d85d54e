// The deform tool rebuilds its result on every mouse move (preview: paths
// only); the taper warp and the warp tool resample pictures with four
// workers. Figures to compare: 1,000 paths of 100 vertices against 100
// paths (the rebuild should grow about linearly), and a 4000 x 3000 picture
// with one worker against four.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <vector>

#include "document/bitmapshape.h"
#include "document/pathshape.h"
#include "geometry/deformmap.h"
#include "geometry/shapewarper.h"

namespace {

// `count` closed polygons of 100 vertices (radius 20 mm) on a 1 m square.
std::vector<std::unique_ptr<PathShape>> Polygons(int count)
{
    std::vector<std::unique_ptr<PathShape>> paths;
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int k = 0; k < count; ++k) {
        auto path = std::make_unique<PathShape>();
        const float cx = 25.0f + 950.0f * float(k % side) / float(side);
        const float cy = 25.0f + 950.0f * float(k / side) / float(side);
        for (int i = 0; i < 100; ++i) {
            const float a = float(i) * 6.2831853f / 100.0f;
            const float r = (i & 1) ? 20.0f : 14.0f;
            path->AddVertex(PathVertex::Line(Point2(cx + r * std::cos(a), cy + r * std::sin(a))));
        }
        for (int i = 0; i < 100; ++i)
            path->AddPrim(PathPrim::LineType, i, (i + 1) % 100);
        paths.push_back(std::move(path));
    }
    return paths;
}

void BM_DeformPreview(benchmark::State& state)
{
    std::vector<std::unique_ptr<PathShape>> paths = Polygons(int(state.range(0)));
    DeformMap map;
    map.rect = Rect2(0, 0, 1000, 1000);
    map.ResetControlPoints();
    map.controlPoints[5] = Point2(420, 260);
    map.controlPoints[10] = Point2(610, 700);
    for (const auto& p : paths)
        map.sources.append(p.get());
    for (auto _ : state) {
        map.DeformShapes(false);
        benchmark::DoNotOptimize(map.results.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeformPreview)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_WarpPicture(benchmark::State& state)
{
    QImage image(4000, 3000, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(x & 255, y & 255, (x ^ y) & 255, 255);
    }
    BitmapShape picture(200.0f, 150.0f);
    picture.SetImage(image, false, true, false);
    picture.SetTransform(Matrix2x3::FromTranslation(Point2(200, 150)));
    ShapeWarper warper;
    warper.rect = Rect2(0, 0, 400, 300);
    warper.corners[0] = Point2(0, 0);
    warper.corners[1] = Point2(60, 300);
    warper.corners[2] = Point2(400, 0);
    warper.corners[3] = Point2(340, 300);
    warper.sources = {&picture};
    warper.workerCount = int(state.range(0));
    for (auto _ : state) {
        warper.WarpShapes(true);
        if (warper.results.empty())
            state.SkipWithError("the picture was refused");
    }
}
BENCHMARK(BM_WarpPicture)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resampling alone (what the workers share) of the same picture onto a
// target of about 14 million pixels: one worker against four.
void BM_WarpResample(benchmark::State& state)
{
    QImage source(4000, 3000, QImage::Format_ARGB32);
    source.fill(0xff808080u);
    QImage target(4300, 3200, QImage::Format_ARGB32);
    const Point2 quad[4] = {Point2(0, 0), Point2(4300, 0), Point2(3700, 3200), Point2(600, 3200)};
    const int workers = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::unique_ptr<WarpMap_Worker>> pool;
        for (int i = 0; i < workers; ++i)
            pool.push_back(std::make_unique<WarpMap_Worker>(source, target.bits(), target.width(), target.height(),
                                                            target.bytesPerLine(), quad, i, workers));
        for (int i = 1; i < workers; ++i)
            pool[size_t(i)]->start();
        pool[0]->run();
        for (int i = 1; i < workers; ++i)
            pool[size_t(i)]->wait();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_WarpResample)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
