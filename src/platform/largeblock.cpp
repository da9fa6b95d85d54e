#include "platform/largeblock.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {
#ifdef __linux__
constexpr std::size_t kHugePage = std::size_t(2) << 20;
#endif
}  // namespace

// One thread per block that asked for pages ahead, laying them in a huge
// page at a time from the lowest wanted offset up, so that what the writer
// is about to reach comes first.
struct LargeBlock::Preparer {
    std::mutex lock;
    std::condition_variable wake;
    std::size_t from = 0;    // guarded by lock: lowest offset still wanted
    std::size_t to = 0;      // guarded by lock: end of what is wanted
    std::size_t done = 0;    // guarded by lock: laid in below this (from `from` on)
    bool stop = false;       // guarded by lock
    std::thread thread;

    void Run(char* base)
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return stop || std::max(done, from) < to; });
            if (stop)
                return;
            const std::size_t start = std::max(done, from);
            const std::size_t end = std::min(to, start + kStep);
            hold.unlock();
            const bool laid = Populate(base + start, end - start);
            hold.lock();
            if (!laid)
                return;  // this system lays no pages in ahead: the writer faults them
            done = end;
        }
    }

    static bool Populate(char* at, std::size_t bytes)
    {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        return madvise(at, bytes, MADV_POPULATE_WRITE) == 0;
#else
        (void)at;
        (void)bytes;
        return false;
#endif
    }

    static constexpr std::size_t kStep = std::size_t(2) << 20;
};

void LargeBlock::PrepareAhead(std::size_t from, std::size_t to)
{
    if (!mapped_ || !data_)
        return;
    // Whole large pages: the advice takes page-aligned stretches only, and a
    // stretch ending inside a page would leave the next one unaligned.
    to = std::min(to, size_);
    to = std::min((to + Preparer::kStep - 1) & ~(Preparer::kStep - 1), size_);
    from = from & ~(Preparer::kStep - 1);
    if (from >= to)
        return;
    if (!preparer_) {
        preparer_ = std::make_unique<Preparer>();
        Preparer* p = preparer_.get();
        p->from = from;
        p->to = to;
        p->done = from;
        char* base = static_cast<char*>(data_);
        try {
            p->thread = std::thread([p, base] { p->Run(base); });
        } catch (const std::system_error&) {
            preparer_.reset();  // no thread to be had: the writer faults its pages
        }
        return;
    }
    {
        std::lock_guard<std::mutex> hold(preparer_->lock);
        preparer_->from = std::max(preparer_->from, from);
        preparer_->to = std::max(preparer_->to, to);
    }
    preparer_->wake.notify_one();
}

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

LargeBlock::LargeBlock() = default;

LargeBlock::LargeBlock(LargeBlock&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), mapped_(std::exchange(o.mapped_, false)),
      preparer_(std::move(o.preparer_))
{
}

LargeBlock& LargeBlock::operator=(LargeBlock&& o) noexcept
{
    if (this != &o) {
        Release();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        mapped_ = std::exchange(o.mapped_, false);
        preparer_ = std::move(o.preparer_);
    }
    return *this;
}

LargeBlock::~LargeBlock()
{
    Release();
}

void LargeBlock::Release()
{
    if (preparer_) {
        // The pages must stay mapped until the thread laying them in is done.
        {
            std::lock_guard<std::mutex> hold(preparer_->lock);
            preparer_->stop = true;
        }
        preparer_->wake.notify_one();
        if (preparer_->thread.joinable())
            preparer_->thread.join();
        preparer_.reset();
    }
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
