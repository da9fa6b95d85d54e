/*
 * Times CutBuilder::RasterizeLayers on a builder filled in by hand rather than by Build. With the
 * clock stopped, each pass makes one fill setting, its layer group, the shapes and their order
 * graph nodes; then only the rasterising call and a read of the result are timed. The builder owns
 * what is moved into it, and the raw pointers kept aside link setting, group, shapes and graph.
 */
#include <benchmark/benchmark.h>

#include <QSet>
#include <cmath>
#include <memory>

#include "document/cutsetting.h"
#include "document/groupshape.h"
#include "document/pathshape.h"
#include "controller/protocol_dummy.h"
#include "planning/cutbuilder.h"

namespace {

// A closed 100-gon of radius r around (cx, cy).
std::unique_ptr<PathShape> Round(float cx, float cy, float r, CutSetting* layer)
{
    auto p = std::make_unique<PathShape>();
    p->layer = layer;
    for (int i = 0; i < 100; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / 100;
        p->AddVertex(PathVertex::Line(Point2(float(cx + r * std::cos(a)), float(cy + r * std::sin(a)))));
        // The last prim wraps: for i = 99 it joins vertex 99 to vertex 0.
        p->AddPrim(PathPrim::LineType, i, (i + 1) % 100);
    }
    return p;
}

// The rasterising stage of one group: n shapes of 4 mm on a fill layer at
// 0.1 mm, each scanned on its own (range 1 = 0) or all in one flood-fill
// group (range 1 = 1). Four times the shapes should take about four times
// as long.
void BM_RasterizeLayers(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool flood = state.range(1) != 0;
    Protocol_Dummy protocol;
    for (auto _ : state) {
        state.PauseTiming();
        CutBuilder b;
        auto setting = std::make_unique<CutSetting>();
        CutSetting* s = setting.get();
        s->GetSubLayer().type = CutType::Fill;
        s->GetSubLayer().interval = 0.1f;
        s->GetSubLayer().floodFill = flood;
        b.settings.push_back(std::move(setting));
        auto group = std::make_unique<LayerGroup>();
        group->setting = s;
        LayerGroup* g = group.get();
        // The map gets the bare pointer and the ordered list the owner, so g stays valid after the
        // move below.
        b.layerGroups.insert(s, g);
        b.layerGroupOrder.push_back(std::move(group));
        b.orderGraph.CreateNode(s, CutOrderGraphNode::OrderingNode);
        QSet<Shape*> fillGroups;
        GroupShape* fill = nullptr;
        if (flood) {
            auto owned = std::make_unique<GroupShape>();
            owned->layer = s;
            fill = static_cast<GroupShape*>(b.AdoptEntry(std::move(owned)));
            g->shapes.append(fill);
            fillGroups.insert(fill);
        }
        for (int i = 0; i < n; ++i) {
            // 128 shapes to a row at a 5 mm pitch leave 1 mm between neighbours; shape 130 is
            // centred at (10, 5).
            auto shape = Round(float(i % 128) * 5.0f, float(i / 128) * 5.0f, 2.0f, s);
            Shape* raw = shape.get();
            if (flood) {
                fill->AddChild(std::move(shape), false);
            } else {
                b.AdoptEntry(std::move(shape));
                g->shapes.append(raw);
            }
            // In both modes the node stands for the single shape, even when that shape is a child
            // of the fill group.
            b.orderGraph.CreateNode(raw, CutOrderGraphNode::CutItem);
            b.orderGraph.AddEdge(s, CutOrderGraphNode::OrderingNode, raw, CutOrderGraphNode::CutItem);
        }
        state.ResumeTiming();

        b.RasterizeLayers(&protocol, fillGroups, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(g->shapes.size());

        state.PauseTiming();
        // Runs while the clock is stopped, because b itself is destroyed at the end of the pass,
        // after timing has resumed.
        b.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RasterizeLayers)
    ->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
