#include "platform/largeblock.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
#ifdef __linux__
constexpr std::size_t kHugePage = std::size_t(2) << 20;
#endif
}  // namespace

LargeBlock LargeBlock::Allocate(std::size_t bytes)
{
    LargeBlock block;
    if (bytes == 0)
        return block;
#ifdef __linux__
    if (bytes <= SIZE_MAX - 2 * kHugePage) {
        // Mapped with a huge page's room to spare, then cut to the huge
        // pages it covers: the kernel lays a large page only on an aligned
        // stretch of an advised mapping.
        const std::size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        const std::size_t mapped = size + kHugePage;
        void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
            const std::size_t head = aligned - start;
            if (head > 0)
                munmap(raw, head);
            const std::size_t tail = mapped - head - size;
            if (tail > 0)
                munmap(reinterpret_cast<void*>(aligned + size), tail);
            // Only advice: without transparent huge pages the block is
            // ordinary memory, faulted in small pages as before.
            madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
            block.data_ = reinterpret_cast<void*>(aligned);
            block.size_ = size;
            block.mapped_ = true;
            return block;
        }
    }
#endif
    block.data_ = std::malloc(bytes);
    block.size_ = block.data_ ? bytes : 0;
    return block;
}

LargeBlock::LargeBlock(LargeBlock&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), mapped_(std::exchange(o.mapped_, false))
{
}

LargeBlock& LargeBlock::operator=(LargeBlock&& o) noexcept
{
    if (this != &o) {
        Release();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        mapped_ = std::exchange(o.mapped_, false);
    }
    return *this;
}

LargeBlock::~LargeBlock()
{
    Release();
}

void LargeBlock::Release()
{
    if (!data_)
        return;
#ifdef __linux__
    if (mapped_) {
        munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
        return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}
