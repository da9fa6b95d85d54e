#pragma once

#include <cstddef>
#include <memory>

// Memory for one large array that is filled as soon as it is had (the
// canvas's millions of outline points). On some virtual machines every
// first touch of a 4 KB page traps to the host, tens of microseconds each:
// 60 MB of points cost most of a second before a pixel was drawn. Such a
// block is laid out in 2 MB pages where the system offers them, one trap
// for 512 small pages; elsewhere it is ordinary heap memory.
class LargeBlock
{
public:
    // At least `bytes` bytes (their count, rounded up, in Size()); an
    // empty block when the memory cannot be had.
    static LargeBlock Allocate(std::size_t bytes);

    LargeBlock();
    LargeBlock(LargeBlock&& o) noexcept;
    LargeBlock& operator=(LargeBlock&& o) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;
    ~LargeBlock();

    void* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool IsEmpty() const { return data_ == nullptr; }

    // Has another thread lay in the pages of [from, to) (byte offsets,
    // clipped to the block) while the owner goes on writing below `from`:
    // the first touch of a page is the host's work on such machines, and a
    // writer that fills tens of megabytes in one go on the window's thread
    // would otherwise wait for each of them in turn. Only a hint: the
    // contents are never changed, a page the writer reaches first is simply
    // faulted by the writer, and where the system cannot lay pages in ahead
    // (an older kernel, a block from the heap) nothing happens.
    void PrepareAhead(std::size_t from, std::size_t to);

private:
    struct Preparer;
    void Release();
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<Preparer> preparer_;
};
