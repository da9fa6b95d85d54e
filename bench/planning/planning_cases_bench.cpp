#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "document/cutsetting.h"
#include "document/document.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "foundation/appstate.h"
#include "controller/protocol_dummy.h"
#include "planning/cutbuilder.h"

// Whole plans of the layer set-ups users make, from the document shapes to
// the finished plan, at 1k to 64k outlines each. Every case should grow
// near-linearly; the times by size and the fitted exponents of these and
// of the default case (BM_BuildPaths) are printed by
//   build-bench/bench/planning/bench_planning --benchmark_filter='Case|BuildPaths'
//       --benchmark_format=json > plan.json   (one line)
//   python3 bench/planning/exponents.py plan.json --stages
// Each plan runs once per size: the large sizes take seconds.

namespace {

struct Setup {
    std::vector<std::unique_ptr<CutSetting>> layers;
    std::vector<std::unique_ptr<Shape>> shapes;
    QList<Shape*> input;

    CutSetting* Layer(std::initializer_list<int> types)
    {
        auto s = std::make_unique<CutSetting>();
        s->subLayers.clear();
        for (int t : types) {
            SubLayer sub;
            sub.type = t;
            sub.interval = 0.1f;
            s->subLayers.append(sub);
        }
        s->name = QStringLiteral("C%1").arg(int(layers.size()));
        layers.push_back(std::move(s));
        return layers.back().get();
    }
    void Add(std::unique_ptr<Shape> shape)
    {
        input.append(shape.get());
        shapes.push_back(std::move(shape));
    }
};

void AddRing(PathShape& p, float cx, float cy, float r, int n, bool clockwise)
{
    const int first = p.verts.Size();
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -2.0 : 2.0) * M_PI * i / n;
        p.AddVertex(PathVertex::Line(Point2(cx + r * float(std::cos(a)), cy + r * float(std::sin(a)))));
    }
    for (int i = 0; i < n; ++i)
        p.AddPrim(PathPrim::LineType, first + i, first + (i + 1) % n);
}

void AddBox(PathShape& p, float x, float y, float w, float h)
{
    const int first = p.verts.Size();
    const Point2 corners[] = {Point2(x, y), Point2(x + w, y), Point2(x + w, y + h), Point2(x, y + h)};
    for (const Point2& c : corners)
        p.AddVertex(PathVertex::Line(c));
    for (int i = 0; i < 4; ++i)
        p.AddPrim(PathPrim::LineType, first + i, first + (i + 1) % 4);
}

// n outlines: squares of 3 mm on a grid, each with a round 1.5 mm hole as a
// shape of its own (half of the outlines are holes).
void PlatesWithHoles(Setup& s, int n, CutSetting* layer)
{
    const int pairs = n / 2;
    const int columns = int(std::ceil(std::sqrt(double(pairs))));
    for (int i = 0; i < pairs; ++i) {
        const float x = float(i % columns) * 4.0f;
        const float y = float(i / columns) * 4.0f;
        auto plate = std::make_unique<PathShape>();
        AddBox(*plate, x, y, 3.0f, 3.0f);
        plate->layer = layer;
        s.Add(std::move(plate));
        auto hole = std::make_unique<PathShape>();
        AddRing(*hole, x + 1.5f, y + 1.5f, 0.75f, 24, false);
        hole->layer = layer;
        s.Add(std::move(hole));
    }
}

// n outlines as text: glyphs of 2.5 x 3.5 mm, each one shape holding an
// outline and a hole, in words of eight glyphs (a group each).
void Text(Setup& s, int n, CutSetting* layer)
{
    const int glyphs = n / 2;
    const int perLine = std::max(8, int(std::ceil(std::sqrt(double(glyphs)))) / 8 * 8);
    std::unique_ptr<GroupShape> word;
    auto flush = [&]() {
        if (word)
            s.Add(std::move(word));
    };
    for (int i = 0; i < glyphs; ++i) {
        if (i % 8 == 0) {
            flush();
            word = std::make_unique<GroupShape>();
            word->layer = layer;
        }
        const float x = float(i % perLine) * 3.0f + float((i % perLine) / 8) * 2.0f;
        const float y = float(i / perLine) * 5.0f;
        auto glyph = std::make_unique<PathShape>();
        AddRing(*glyph, x + 1.25f, y + 1.75f, 1.2f, 32, false);
        AddRing(*glyph, x + 1.25f, y + 1.75f, 0.6f, 16, true);
        glyph->layer = layer;
        word->AddChild(std::move(glyph), false);
    }
    flush();
}

void QuietCasesLog()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Every whole-plan case runs once a size, at 1k, 4k, 16k and 64k shapes,
// so that exponents.py can fit how it grows.
void PlanSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();
}

// Builds the plan once per iteration and reports the stage times.
void Run(benchmark::State& state, const Setup& s, quint32 options)
{
    Protocol_Dummy protocol;
    for (auto _ : state) {
        CutBuilder b;
        b.options = options;
        // Fresh pages are slow on a virtual machine: the page faults of the
        // build show how much new memory it touches.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        b.Build(s.input, Point2(0, 0), &protocol, Matrix2x3::Identity);
        state.PauseTiming();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        state.counters["faults"] = benchmark::Counter(double(after.ru_minflt - before.ru_minflt));
        for (const auto& stage : b.stageTimes)
            state.counters[stage.first] = benchmark::Counter(stage.second);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peakMB"] = benchmark::Counter(double(usage.ru_maxrss) / 1024.0);
        state.counters["entries"] = benchmark::Counter(double(b.shapes.size()));
        // The cost of one indexed search for the next path of a score run.
        const ScoreBoundTree::Stats& search = b.searchStats;
        if (search.searches > 0) {
            const double calls = double(search.searches);
            state.counters["itemsPerSearch"] = benchmark::Counter(double(search.items) / calls);
            state.counters["scoredPerSearch"] = benchmark::Counter(double(search.scored) / calls);
            state.counters["nodesPerSearch"] = benchmark::Counter(double(search.nodes) / calls);
        }
        if (b.aborted)
            state.SkipWithError("the build was aborted");
        b.Clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

constexpr quint32 kInnerFirst = CutBuilder::Optimize | CutBuilder::InnerToOuter;

// A document whose optimisation settings the builder reads.
struct Document_ {
    AppState app;
    explicit Document_(bool everything)
    {
        app.document = MakeOwned<Document>();
        OptimizeSettings& o = app.document->optimizeSettings;
        if (everything) {
            o.innerToOuter = true;
            o.reduceTravel = true;
            o.hideBacklash = true;
            o.reduceDirChanges = true;
            o.chooseCorners = true;
            o.allowReverse = true;
            o.optimalEntryPoint = true;
        }
    }
};

// A layer of two sub-layers with inner-first and kerf on its cut line.
void BM_CaseTwoSubLayers(benchmark::State& state, int first)
{
    QuietCasesLog();
    Document_ doc(false);
    Setup s;
    CutSetting* layer = s.Layer({first, CutType::Line});
    layer->subLayers[0].kerf = 0.1f;
    layer->subLayers[1].kerf = 0.1f;
    PlatesWithHoles(s, int(state.range(0)), layer);
    Run(state, s, kInnerFirst);
}
BENCHMARK_CAPTURE(BM_CaseTwoSubLayers, FillLine, int(CutType::Fill))
    ->Apply(PlanSizes);
BENCHMARK_CAPTURE(BM_CaseTwoSubLayers, LineLine, int(CutType::Line))
    ->Apply(PlanSizes);

// Cut lines with every option of the score run on (all but the sweep
// direction, which orders by position rather than by travel).
void BM_CaseAllOptimizerOptions(benchmark::State& state)
{
    QuietCasesLog();
    Document_ doc(true);
    Setup s;
    CutSetting* layer = s.Layer({CutType::Line});
    layer->subLayers[0].kerf = 0.1f;
    PlatesWithHoles(s, int(state.range(0)), layer);
    Run(state, s, kInnerFirst);
}
BENCHMARK(BM_CaseAllOptimizerOptions)
    ->Apply(PlanSizes);

// Text with holes on a fill with a cut line, the fill "individual" (0) or
// "byGroup" (1).
void BM_CaseTextFillAndCut(benchmark::State& state, int scanOpt)
{
    QuietCasesLog();
    Document_ doc(false);
    Setup s;
    CutSetting* layer = s.Layer({CutType::Fill, CutType::Line});
    layer->subLayers[0].scanOpt = scanOpt;
    Text(s, int(state.range(0)), layer);
    Run(state, s, kInnerFirst);
}
BENCHMARK_CAPTURE(BM_CaseTextFillAndCut, Individual, 0)
    ->Apply(PlanSizes);
BENCHMARK_CAPTURE(BM_CaseTextFillAndCut, ByGroup, 1)
    ->Apply(PlanSizes);

// One flood-filled group of many children: every outline on a "mergeAll"
// flood fill becomes a child of one fill group.
void BM_CaseFloodFillGroup(benchmark::State& state)
{
    QuietCasesLog();
    Document_ doc(false);
    Setup s;
    CutSetting* layer = s.Layer({CutType::Fill});
    layer->subLayers[0].floodFill = true;
    layer->subLayers[0].scanOpt = 2;
    layer->subLayers[0].interval = 0.2f;
    PlatesWithHoles(s, int(state.range(0)), layer);
    Run(state, s, kInnerFirst);
}
BENCHMARK(BM_CaseFloodFillGroup)
    ->Apply(PlanSizes);

// The kerf step alone: n closed cut lines (squares and round holes marked
// inner, as the builder leaves them) offset by 0.1 mm, as FinishPlan does
// before leads, tabs and the rest. The entries are made afresh, untimed,
// for every pass.
void BM_Kerf(benchmark::State& state)
{
    QuietCasesLog();
    Document_ doc(false);
    Setup s;
    CutSetting* layer = s.Layer({CutType::Line});
    layer->subLayers[0].kerf = 0.1f;
    const int n = int(state.range(0));
    Protocol_Dummy protocol;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<CutBuilder>();
        const int columns = int(std::ceil(std::sqrt(double(n / 2))));
        for (int i = 0; i < n / 2; ++i) {
            const float x = float(i % columns) * 4.0f;
            const float y = float(i / columns) * 4.0f;
            auto plate = std::make_unique<PathShape>();
            AddBox(*plate, x, y, 3.0f, 3.0f);
            plate->layer = layer;
            b->shapes.append(b->AdoptEntry(std::move(plate)));
            auto hole = std::make_unique<PathShape>();
            AddRing(*hole, x + 1.5f, y + 1.5f, 0.75f, 24, true);
            hole->layer = layer;
            hole->SetOutputFlag(PathShape::IsInner, true);
            b->shapes.append(b->AdoptEntry(std::move(hole)));
        }
        state.ResumeTiming();
        b->FinishPlan(&protocol, nullptr, 0);
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Kerf)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
