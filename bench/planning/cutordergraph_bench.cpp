#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "planning/cutordergraph.h"

// The cut-order graph alone, linked as the builder links one layer: every
// item waits for the previous layer's ordering node, the layer's ordering
// node waits for every item, and each second item encloses the one before.
// The score run then completes the items one by one in an order unrelated to
// the order they were linked in, and the layer's node is freed by the last.
// Four times the items should take about four times as long.
//   build-bench/bench/planning/bench_planning --benchmark_filter=OrderGraph

namespace {

// Stands for a shape: keys are addresses of objects of about a shape's size.
struct Item {
    char bytes[96];
};

void BM_OrderGraphLayer(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<Item> items(static_cast<size_t>(n));
    Item layer{}, previous{};
    std::vector<const void*> order;
    for (const Item& item : items)
        order.push_back(&item);
    // Inner items first, as the score run takes them; otherwise a shuffle.
    std::shuffle(order.begin(), order.end(), std::mt19937(26));
    std::stable_partition(order.begin(), order.end(),
                          [&](const void* key) { return (static_cast<const Item*>(key) - items.data()) % 2 == 0; });
    for (auto _ : state) {
        CutOrderGraph g;
        g.Reserve(n + 2);
        g.CreateNode(&layer, CutOrderGraphNode::OrderingNode);
        g.AddEdge(&layer, CutOrderGraphNode::OrderingNode, &previous, CutOrderGraphNode::OrderingNode);
        for (const Item& item : items) {
            g.CreateNode(&item, CutOrderGraphNode::CutItem);
            g.AddEdge(&item, CutOrderGraphNode::CutItem, &previous, CutOrderGraphNode::OrderingNode);
            g.AddEdge(&layer, CutOrderGraphNode::OrderingNode, &item, CutOrderGraphNode::CutItem);
        }
        for (int i = 1; i < n; i += 2)
            g.AddEdge(&items[size_t(i)], CutOrderGraphNode::CutItem, &items[size_t(i - 1)], CutOrderGraphNode::CutItem);
        g.CollectRoots();
        CutOrderGraph::NodeSet free;
        g.CompleteNode(&previous, free);
        size_t freed = free.size();
        for (const void* key : order) {
            CutOrderGraph::NodeSet more;
            g.CompleteNode(key, more);
            freed += more.size();
        }
        if (freed != size_t(n) + 1)
            state.SkipWithError("the graph did not free every node once");
        benchmark::DoNotOptimize(freed);
    }
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_OrderGraphLayer)
    ->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();
