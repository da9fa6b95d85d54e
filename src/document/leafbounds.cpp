#include "document/leafbounds.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "document/groupshape.h"
#include "document/shape.h"
#include "platform/usablecores.h"

namespace {

// Below this a thread costs more than it saves.
constexpr int kMinPaths = 512;
// Paths are taken in runs of this many: a long one and many short ones
// even out without a shared counter touched per path.
constexpr int kRun = 64;

void CollectStalePaths(Shape* shape, std::vector<Shape*>& out)
{
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectStalePaths(c, out);
        return;
    }
    // Only plain paths: their bounds read nothing but their own nodes and
    // their parents' matrices. Text, pictures and shapes tied to others may
    // touch shared state and are left to the single thread.
    if (shape->GetType() == ShapeType::Path && !shape->arrayOwner && !shape->usesOther && !shape->usedByOther
        && shape->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale))
        out.push_back(shape);
}

} // namespace

void ComputeLeafBounds(Shape* root)
{
    if (!root || root->GetType() != ShapeType::Group)
        return;
    const int cores = std::min(UsableCores(), 8);
    if (cores < 2)
        return;
    std::vector<Shape*> paths;
    CollectStalePaths(root, paths);
    const int count = int(paths.size());
    if (count < kMinPaths)
        return;
    std::atomic<int> next{0};
    auto work = [&] {
        for (;;) {
            const int from = next.fetch_add(kRun, std::memory_order_relaxed);
            if (from >= count)
                return;
            const int to = std::min(count, from + kRun);
            for (int i = from; i < to; ++i)
                paths[size_t(i)]->GetBounds();
        }
    };
    const int helpers = std::min(cores, (count + kRun - 1) / kRun) - 1;
    std::vector<std::thread> threads;
    threads.reserve(size_t(helpers));
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
}
