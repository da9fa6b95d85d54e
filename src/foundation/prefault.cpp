/*
 * Passes memory hints to Linux through madvise; elsewhere both functions do nothing. Each rounds
 * its range inward to page boundaries and ignores madvise's result, so a refused hint leaves the
 * buffer usable.
 */
#include "foundation/prefault.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels answer EINVAL
#endif
#endif

void PrefaultForWriting(void* begin, std::size_t bytes)
{
#ifdef __linux__
    if (!begin || bytes < PrefaultMinimumBytes)
        return;
    static const std::uintptr_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return std::uintptr_t(size > 0 ? size : 4096);
    }();
    // Rounding by mask needs a power-of-two page size. With 4096, a buffer at 4100 of 300000 bytes
    // gives 8192 to 303104, so partly covered end pages are left out.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to <= from)
        return;
    // Failure only means the pages fault in one by one when written.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

void AdviseHugePages(void* begin, std::size_t bytes)
{
#ifdef __linux__
    constexpr std::uintptr_t huge = 2u * 1024u * 1024u;
    // Two huge pages' worth guarantees one aligned inside: 4 MiB starting at 3 MiB yields 4 to 6
    // MiB.
    if (!begin || bytes < 2 * huge)
        return;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(huge - 1);
    if (to <= from)
        return;
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)begin;
    (void)bytes;
#endif
}
