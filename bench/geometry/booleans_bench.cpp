// The Boolean operations, Cut Shapes and Smooth on designs of thousands of
// paths, each at a size and a tenth of it: the larger should take less than
// 15 times the smaller, and the union of 10,000 circles well under 2 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "document/cutsetting.h"
#include "document/cuttypes.h"
#include "document/groupshape.h"
#include "document/layerentry.h"
#include "document/pathshape.h"
#include "document/sublayer.h"
#include "geometry/shapecut.h"
#include "geometry/shapesmoother.h"
#include "geometry/weldjob.h"

namespace {

// Measures how the time of union, difference, cutting and smoothing grows with the number of
// paths. Each benchmark builds its input shapes once, outside the timed loop, mostly from Polygon
// and Circle. Every iteration then makes a fresh job object, which gets the shapes as raw pointers
// and holds its own results. Paths point to the setting inside a Layer, so a Layer must stay in
// place and outlive them; each benchmark therefore declares its layers before its shapes.
struct Layer {
    Layer(int index, int type)
    {
        entry.index = index;
        setting.SetLayerEntry(&entry);
        setting.GetSubLayer().type = type;
    }
    // Declared before setting, which is given its address, so that it is constructed first and
    // destroyed last.
    LayerEntry entry;
    CutSetting setting;
};

// Adds the points in order and joins each to the next: 4 points give 3 segments, and a fourth from
// vertex 3 to vertex 0 when closed. A closed outline needs a non-empty list, because the closing
// segment starts at index n - 1.
std::unique_ptr<PathShape> Polygon(const std::vector<Point2>& points, bool closed, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    for (const Point2& q : points)
        p->AddVertex(PathVertex::Line(q));
    const int n = int(points.size());
    for (int i = 0; i + 1 < n; ++i)
        p->AddPrim(PathPrim::LineType, i, i + 1);
    if (closed)
        p->AddPrim(PathPrim::LineType, n - 1, 0);
    return p;
}

// A regular polygon with its corners on the circle. The first point is not repeated at the end;
// Polygon adds the closing segment.
std::unique_ptr<PathShape> Circle(float cx, float cy, float r, int segments, CutSetting* layer)
{
    std::vector<Point2> points;
    for (int k = 0; k < segments; ++k) {
        const double a = 6.283185307179586 * k / segments;
        points.emplace_back(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)));
    }
    return Polygon(points, true, layer);
}

// `count` circles of radius 1 on a square grid 1.5 apart, starting at `origin`.
std::unique_ptr<GroupShape> CircleGrid(int count, Point2 origin, CutSetting* layer)
{
    auto group = std::make_unique<GroupShape>();
    // Smallest square that holds them all; the last rows may be short or empty. For 500 circles
    // the side is 23, which gives 21 full rows and one of 17.
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i)
        group->AddChild(Circle(origin.x + 1.5f * float(i % side), origin.y + 1.5f * float(i / side), 1.0f, 64, layer),
                        false);
    return group;
}

// Progress callback for WeldJob and ShapeCut that ignores its arguments and answers false every
// time, so it adds next to nothing to the timings.
bool NoCancel(int, int)
{
    return false;
}

// Counts direct children only: a group of three gives 3, a single path gives 1 however many
// outlines it contains, and a null result gives 0.
int Outlines(const Shape* shape)
{
    if (!shape)
        return 0;
    if (shape->GetType() == ShapeType::Group)
        return static_cast<const GroupShape*>(shape)->ChildCount();
    return 1;
}

// Union of two groups of overlapping circles (half the paths each).
void BM_UnionOfCircles(benchmark::State& state)
{
    const int n = int(state.range(0));
    Layer layer(0, CutType::Line);
    auto a = CircleGrid(n / 2, Point2(0, 0), &layer.setting);
    // Shifted by half the grid step both ways, so each circle sits over the small gap left between
    // four circles of the first group, whose centres are about 1.06 away from it.
    auto b = CircleGrid(n / 2, Point2(0.75f, 0.75f), &layer.setting);
    int outlines = 0;
    for (auto _ : state) {
        WeldJob job;
        job.progress = NoCancel;
        job.operandA = a.get();
        job.operandB = b.get();
        job.Execute(WeldJob::Union, false, 1);
        // Read here because the result belongs to the job, which is destroyed at the end of the
        // iteration.
        outlines = Outlines(job.result.get());
    }
    state.counters["paths"] = n;
    state.counters["outlines"] = outlines;
}
BENCHMARK(BM_UnionOfCircles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A design of separate parts (a square with a round hole each) minus one
// frame that crosses a band of them.
void BM_DifferenceWithFrame(benchmark::State& state)
{
    const int n = int(state.range(0));
    Layer layer(0, CutType::Line);
    auto design = std::make_unique<GroupShape>();
    // Each part counts as two paths, the square and its hole.
    const int parts = n / 2;
    const int side = int(std::ceil(std::sqrt(double(parts))));
    for (int i = 0; i < parts; ++i) {
        const float x = 6.0f * float(i % side), y = 6.0f * float(i / side);
        design->AddChild(Polygon({{x, y}, {x + 5, y}, {x + 5, y + 5}, {x, y + 5}}, true, &layer.setting), false);
        design->AddChild(Circle(x + 2.5f, y + 2.5f, 1.5f, 32, &layer.setting), false);
    }
    // For 500 parts the side is 23 and the extent 138, so the frame reaches from -1 to 139 outside
    // and from 2 to 136 inside. It cuts 2 mm into the first column and 1 mm into the last; parts
    // further in are left untouched.
    const float extent = 6.0f * float(side);
    auto frame = Polygon({{-1, -1}, {extent + 1, -1}, {extent + 1, extent + 1}, {-1, extent + 1}}, true,
                         &layer.setting);
    // The inner outline runs the opposite way round to the outer one, so it reads as a hole under
    // the even-odd and the nonzero rule alike. Both belong to one path, making the frame a single
    // operand.
    frame->AppendPath(*Polygon({{2, 2}, {2, extent - 2}, {extent - 2, extent - 2}, {extent - 2, 2}}, true,
                               &layer.setting));
    int outlines = 0;
    for (auto _ : state) {
        WeldJob job;
        job.progress = NoCancel;
        job.operandA = design.get();
        job.operandB = frame.get();
        job.Execute(WeldJob::Difference, false, 1);
        outlines = Outlines(job.result.get());
    }
    state.counters["paths"] = n;
    state.counters["outlines"] = outlines;
}
BENCHMARK(BM_DifferenceWithFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Cut Shapes over mixed targets: open lines, unfilled squares and filled
// circles on two layers, a large convex cutter over part of them.
void BM_ShapeCut(benchmark::State& state)
{
    const int n = int(state.range(0));
    Layer lines(0, CutType::Line);
    Layer fill(1, CutType::Fill);
    Layer offsetFill(2, CutType::OffsetFill);
    std::vector<std::unique_ptr<Shape>> owned;
    // Borrowed pointers only: owned keeps the targets alive, and they stay where they are when
    // that vector grows.
    QVector<Shape*> list;
    const int side = int(std::ceil(std::sqrt(double(n))));
    for (int i = 0; i < n; ++i) {
        const float x = 4.0f * float(i % side), y = 4.0f * float(i / side);
        // The four kinds take turns, so each makes up a quarter of the targets. The first is left
        // open, with two segments from three points.
        switch (i % 4) {
        case 0: owned.push_back(Polygon({{x, y}, {x + 3, y + 1}, {x + 1, y + 3}}, false, &lines.setting)); break;
        case 1: owned.push_back(Polygon({{x, y}, {x + 3, y}, {x + 3, y + 3}, {x, y + 3}}, true, &lines.setting)); break;
        case 2: owned.push_back(Circle(x + 1.5f, y + 1.5f, 1.5f, 32, &fill.setting)); break;
        default: owned.push_back(Circle(x + 1.5f, y + 1.5f, 1.2f, 32, &offsetFill.setting)); break;
        }
        list.append(owned.back().get());
    }
    const float extent = 4.0f * float(side);
    // The radius is 0.35 of the extent, so the cutter covers about 38% of the grid's square, with
    // targets inside it, across its edge and outside. For 200 targets the extent is 60 and the
    // radius 21.
    auto cutter = Circle(extent * 0.5f, extent * 0.5f, extent * 0.35f, 256, &lines.setting);
    // The cutter travels in the same list as the targets, as its last entry.
    list.append(cutter.get());
    size_t pieces = 0;
    for (auto _ : state) {
        ShapeCut cut;
        cut.progress = NoCancel;
        cut.SetShapes(list);
        cut.Run();
        // All four result lists are added up while cut still exists; the counter shows the last
        // iteration's sum.
        pieces = cut.inside.size() + cut.outside.size() + cut.insidePieces.size() + cut.outsidePieces.size();
    }
    state.counters["targets"] = n;
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_ShapeCut)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Smooth / Optimize over paths of 1,000 points each, without a history
// (the results stay with the smoother).
void BM_Smooth(benchmark::State& state)
{
    const int n = int(state.range(0));
    Layer layer(0, CutType::Line);
    std::vector<std::unique_ptr<Shape>> owned;
    QVector<Shape*> inputs;
    for (int i = 0; i < n; ++i) {
        // A wavy ring of 1,000 points, about 60 mm round.
        std::vector<Point2> points;
        // Rings stand 25 mm apart, 40 to a row, and are at most 20.6 mm across, so they do not
        // touch. Ring 40 starts the second row at x 0, y 25.
        const float cx = 25.0f * float(i % 40), cy = 25.0f * float(i / 40);
        for (int k = 0; k < 1000; ++k) {
            const double a = 6.283185307179586 * k / 1000;
            // Forty waves round the ring, 25 points to each, with the radius moving between 9.7
            // and 10.3 mm.
            const double r = 10.0 + 0.3 * std::sin(40.0 * a);
            points.emplace_back(cx + float(r * std::cos(a)), cy + float(r * std::sin(a)));
        }
        owned.push_back(Polygon(points, true, &layer.setting));
        inputs.append(owned.back().get());
    }
    for (auto _ : state) {
        // A new smoother each time, so results do not pile up from one iteration to the next.
        ShapeSmoother smoother;
        smoother.inputs = inputs;
        smoother.Apply(0.5f, 0.01f, 0.01f);
        benchmark::DoNotOptimize(smoother.results.size());
    }
    state.counters["paths"] = n;
}
BENCHMARK(BM_Smooth)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
