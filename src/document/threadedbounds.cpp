/*
 * Works out stale path bounds on several threads before the ordinary bounds pass. Prepare gathers
 * the paths on the calling thread, sets the number of threads by their segments, and lets each
 * worker take batches through one shared counter. It returns only when every batch is done, and
 * the results stay with the paths.
 */
#include "document/threadedbounds.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "document/groupshape.h"
#include "document/pathshape.h"
#include "document/shape.h"
#include "platform/usablecores.h"

namespace {

// Below this many segments a thread costs more to start than it saves.
constexpr long long kSegmentsPerThread = 20000;
constexpr int kMostThreads = 8;
// Paths a thread takes at once from the shared list.
constexpr size_t kPathsPerTake = 64;

void CollectStalePaths(Shape* shape, std::vector<Shape*>& paths, long long& segments)
{
    if (shape->GetType() == ShapeType::Group) {
        for (Shape* c = static_cast<GroupShape*>(shape)->FirstChild(); c; c = c->Next())
            CollectStalePaths(c, paths, segments);
        return;
    }
    if (shape->GetType() != ShapeType::Path || !shape->HasCacheBits(Shape::BoundsStale | Shape::PathBoundsStale))
        return;
    paths.push_back(shape);
    segments += static_cast<PathShape*>(shape)->prims.Size();
}

} // namespace

int ThreadedBounds::ThreadsFor(long long segments)
{
    // The division rounds down, so 39999 segments give 1 and Prepare starts nothing; 50000 give 2
    // on two cores or more.
    const long long wanted = segments / kSegmentsPerThread;
    return int(std::min<long long>({wanted, UsableCores(), kMostThreads}));
}

void ThreadedBounds::Prepare(Shape* root)
{
    if (!root || root->GetType() != ShapeType::Group)
        return;
    std::vector<Shape*> paths;
    long long segments = 0;
    CollectStalePaths(root, paths, segments);
    const int threads = ThreadsFor(segments);
    if (threads < 2)
        return;
    std::atomic<size_t> next{0};
    auto work = [&paths, &next]() {
        for (;;) {
            // Each call hands out a range no other worker gets: 130 paths go as 0-63, 64-127 and
            // 128-129.
            const size_t from = next.fetch_add(kPathsPerTake, std::memory_order_relaxed);
            if (from >= paths.size())
                return;
            const size_t to = std::min(paths.size(), from + kPathsPerTake);
            for (size_t i = from; i < to; ++i)
                paths[i]->GetBounds();
        }
    };
    // What no thread could be started for is done here all the same.
    std::vector<std::thread> helpers;
    try {
        for (int k = 1; k < threads; ++k)
            helpers.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
    // The helpers use paths and next by reference, so they must end before this function does.
    for (std::thread& t : helpers)
        t.join();
}
