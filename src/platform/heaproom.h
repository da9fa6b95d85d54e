#pragma once

#include <cstddef>

// Room made in the calling thread's heap before a library that makes many
// small blocks (the tracer's paths and their sums) runs on that thread.
// The heap of a thread new to the process is fresh memory, and on some
// virtual machines every first touch of a 4 KB page traps to the host, tens
// of microseconds each: a first trace of a 2000 x 2000 picture paid about
// 2,400 of them, more than the trace itself. The room is taken from the
// allocator in pieces, their pages are made present a run at a time, and
// all but the last piece are given back; the last one, kept until this
// object goes, stops the allocator from returning the room to the system,
// so the library's blocks are carved from pages already present. A hint
// only: under another allocator, a memory checker, or where the system
// declines, the pages fault in one by one as before.
class HeapRoom
{
public:
    explicit HeapRoom(std::size_t bytes);
    ~HeapRoom();
    HeapRoom(const HeapRoom&) = delete;
    HeapRoom& operator=(const HeapRoom&) = delete;

    // The room made ready, in bytes (0 when none).
    std::size_t Bytes() const { return bytes_; }

private:
    void* kept_ = nullptr;
    std::size_t bytes_ = 0;
};
