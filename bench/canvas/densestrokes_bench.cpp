#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "canvas/densestrokes.h"

namespace {

// The picture a just-imported crowded drawing gets on a 1900 x 1000
// canvas: 22,240 outlines of twelve long pieces each (lines, and curves
// flattened into short steps), every one drawn in one of two layer colours
// picked at random, selected (dashed) and smoothed, so that the pens take
// turns every outline or two. The argument: 1 for the selection's dashes,
// 0 for solid lines.
struct CrowdedOutlines {
    std::vector<std::vector<QPointF>> outlines;
    std::vector<int> penOf;
    DenseStrokes::Pen pens[2];
};

CrowdedOutlines MakeCrowdedOutlines(bool dashed)
{
    constexpr int kOutlines = 22240;
    constexpr double kWidth = 1900.0, kHeight = 1000.0;
    CrowdedOutlines c;
    c.pens[0].colour = qRgb(255, 0, 0);
    c.pens[1].colour = qRgb(0, 0, 255);
    for (DenseStrokes::Pen& pen : c.pens) {
        pen.antialiased = true;
        if (dashed)
            pen.dashes = {7.5, 2.5};
    }
    quint32 seed = 7u;
    auto next = [&seed](double low, double high) {
        seed = seed * 1664525u + 1013904223u;
        return low + double(seed >> 8) / double(1u << 24) * (high - low);
    };
    for (int o = 0; o < kOutlines; ++o) {
        std::vector<QPointF> outline{QPointF(next(0, kWidth), next(0, kHeight))};
        for (int k = 0; k < 12; ++k) {
            const QPointF from = outline.back();
            const QPointF to(next(0, kWidth), next(0, kHeight));
            if (next(0, 1) < 0.4) {
                outline.push_back(to);
                continue;
            }
            // A bow through a random control point, in steps of about ten pixels.
            const QPointF control(next(0, kWidth), next(0, kHeight));
            const int steps = 40;
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps;
                outline.push_back((1 - t) * (1 - t) * from + 2 * t * (1 - t) * control + t * t * to);
            }
        }
        c.outlines.push_back(std::move(outline));
        c.penOf.push_back(next(0, 1) < 0.5 ? 0 : 1);
    }
    return c;
}

void BM_DenseStrokesCrowdedTwoPens(benchmark::State& st)
{
    const CrowdedOutlines c = MakeCrowdedOutlines(st.range(0) != 0);
    QImage frame(1900, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        DenseStrokes dense;
        std::mutex lock;
        std::condition_variable told;
        bool ready = false;
        dense.SetReadyCallback([&] {
            std::lock_guard<std::mutex> guard(lock);
            ready = true;
            told.notify_all();
        });
        dense.BeginFrame(frame.width(), frame.height(), QTransform());
        for (size_t o = 0; o < c.outlines.size(); ++o)
            dense.Add(c.outlines[o].data(), int(c.outlines[o].size()), c.pens[c.penOf[o]]);
        frame.fill(Qt::white);
        {
            QPainter p(&frame);
            dense.Flush(p);
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            told.wait(guard, [&] { return ready; });
        }
        if (!dense.ComposeReady(frame))
            st.SkipWithError("the picture was not drawn");
    }
    // The picture's pixels summed up, to compare two builds' pictures by.
    std::uint32_t hash = 2166136261u;
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* row = frame.constScanLine(y);
        for (int x = 0; x < frame.width() * 4; ++x)
            hash = (hash ^ row[x]) * 16777619u;
    }
    st.counters["picture"] = double(hash);
}
BENCHMARK(BM_DenseStrokesCrowdedTwoPens)
    ->ArgNames({"dashed"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
