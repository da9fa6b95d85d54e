#include "platform/heaproom.h"

#include <cstdlib>
#include <vector>

#include "foundation/prefault.h"

namespace {

// Below the allocator's smallest threshold for mapping a block on its own
// (128 KiB in glibc), so every piece comes from the thread's heap; at least
// its threshold for merging freed neighbours at once (64 KiB), so the last
// piece, freed, joins the rest and lets the heap shrink again.
constexpr std::size_t PieceBytes = 96 * 1024;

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
    // one call makes a whole run present.
    char* runStart = nullptr;
    char* runEnd = nullptr;
    for (char* p : pieces) {
        if (runStart && p >= runEnd && p - runEnd <= 64) {
            runEnd = p + PieceBytes;
            continue;
        }
        if (runStart)
            PrefaultForWriting(runStart, std::size_t(runEnd - runStart));
        runStart = p;
        runEnd = p + PieceBytes;
    }
    PrefaultForWriting(runStart, std::size_t(runEnd - runStart));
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
