#pragma once

#include <cstddef>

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

    LargeBlock() = default;
    LargeBlock(LargeBlock&& o) noexcept;
    LargeBlock& operator=(LargeBlock&& o) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;
    ~LargeBlock();

    void* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool IsEmpty() const { return data_ == nullptr; }

private:
    void Release();
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};
