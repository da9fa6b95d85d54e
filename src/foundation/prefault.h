#pragma once

#include <QVector>
#include <cstddef>
#include <vector>

// Makes the pages of a freshly reserved buffer present for writing in one
// system call, instead of one page fault per 4 KiB page as the buffer is
// filled. Worth it for buffers of many pages that are about to be written
// front to back (a merged fill path, a scan's edge list): on virtual
// machines a single page fault costs tens of microseconds, so a plan of
// tens of thousands of shapes would otherwise spend much of its time
// taking faults. Only whole pages inside the range are touched; ranges
// below `PrefaultMinimumBytes` are left to ordinary faults. A hint only:
// where the system cannot do it (an older kernel, another platform), the
// pages fault in as before and nothing else changes.
void PrefaultForWriting(void* begin, std::size_t bytes);

constexpr std::size_t PrefaultMinimumBytes = 256 * 1024;

// Asks for the not yet touched pages of a large buffer to come as huge
// pages (2 MiB on x86-64) when they are first written, so a picture of tens
// of megabytes costs a few dozen page faults instead of thousands, and the
// threads that fill it do not queue on faults. Only whole huge pages inside
// the range are affected; a hint as above, with nothing changed where the
// system declines it.
void AdviseHugePages(void* begin, std::size_t bytes);

// Reserves room for `n` elements and makes the pages of the room not yet
// used present at once.
template <class T>
void ReserveForWriting(QVector<T>& items, int n)
{
    items.reserve(n);
    const std::size_t spare = std::size_t(items.capacity() - items.size()) * sizeof(T);
    if (spare >= PrefaultMinimumBytes)
        PrefaultForWriting(items.data() + items.size(), spare);
}

template <class T>
void ReserveForWriting(std::vector<T>& items, std::size_t n)
{
    items.reserve(n);
    const std::size_t spare = (items.capacity() - items.size()) * sizeof(T);
    if (spare >= PrefaultMinimumBytes)
        PrefaultForWriting(items.data() + items.size(), spare);
}
