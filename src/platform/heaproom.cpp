#include "platform/heaproom.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "foundation/prefault.h"

namespace {

// Below the allocator's smallest threshold for mapping a block on its own
// (128 KiB in glibc), so every piece comes from the thread's heap; at least
// its threshold for merging freed neighbours at once (64 KiB), so the last
// piece, freed, joins the rest and lets the heap shrink again.
constexpr std::size_t PieceBytes = 96 * 1024;

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Whether at least half the whole pages of the runs are in memory already.
bool MostlyPresent(const std::vector<std::pair<char*, std::size_t>>& runs)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = std::uintptr_t(pageSize > 0 ? pageSize : 4096);
    std::size_t present = 0;
    std::size_t total = 0;
    std::vector<unsigned char> state;
    for (const auto& [start, size] : runs) {
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
        if (to <= from)
            continue;
        const std::size_t pages = std::size_t((to - from) / page);
        state.assign(pages, 0);
        if (mincore(reinterpret_cast<void*>(from), to - from, state.data()) != 0)
            return false;
        for (const unsigned char s : state)
            present += s & 1;
        total += pages;
    }
    return total > 0 && 2 * present >= total;
}
#endif

} // namespace

HeapRoom::HeapRoom(std::size_t bytes)
{
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    if (bytes < PrefaultMinimumBytes)
        return;
    const std::size_t count = (bytes + PieceBytes - 1) / PieceBytes;
    std::vector<char*> pieces;
    try {
        pieces.reserve(count);
    } catch (...) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto* p = static_cast<char*>(std::malloc(PieceBytes));
        if (!p)
            break;
        pieces.push_back(p);
    }
    if (pieces.size() < 2) {
        for (char* p : pieces)
            std::free(p);
        return;
    }
    // Pieces cut one after another from the heap lie a block header apart:
    // one call covers a whole run.
    std::vector<std::pair<char*, std::size_t>> runs;
    for (char* p : pieces) {
        if (!runs.empty() && p >= runs.back().first + runs.back().second
            && p - (runs.back().first + runs.back().second) <= 64) {
            runs.back().second = std::size_t(p - runs.back().first) + PieceBytes;
            continue;
        }
        runs.emplace_back(p, PieceBytes);
    }
    // A heap whose memory is mostly present already (a thread that traced
    // before kept it) gains nothing, and blocks carved from a free room
    // cost the allocator more than blocks cut from its free end: the
    // pieces go back last first, to the end they were cut from.
    if (MostlyPresent(runs)) {
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            std::free(*it);
        return;
    }
    for (const auto& [start, size] : runs)
        PrefaultForWriting(start, size);
    kept_ = pieces.back();
    pieces.pop_back();
    for (char* p : pieces)
        std::free(p);
    bytes_ = pieces.size() * PieceBytes;
#else
    (void)bytes;
#endif
}

HeapRoom::~HeapRoom()
{
    std::free(kept_);
}
