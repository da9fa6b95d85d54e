#pragma once

#include <QMutex>
#include <QWaitCondition>

class WakeEvent;

#include <atomic>
#include <functional>
#include <memory>

// A fixed-size byte ring shared by exactly one producer thread and one
// consumer thread. Every change happens under the ring's own mutex; the count
// may be read without the lock as a hint, and the locked operation that
// follows clamps to the true count.
class RingBuffer
{
public:
    RingBuffer() = default;
    explicit RingBuffer(int capacity);
    ~RingBuffer();

    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Frees any storage, empties the ring and allocates `capacity` bytes.
    void Resize(int capacity);
    // Empties the ring; storage and capacity stay.
    void Clear();

    // Stores as much of src as fits; never waits. Returns the bytes stored.
    int Write(const char* src, int n);
    // Takes at most n bytes. Returns the bytes taken.
    int Read(char* dst, int n);
    // Takes one line with its whole run of CR/LF terminators (at most max
    // bytes). An incomplete line stays and 0 is returned, except that a run of
    // MaxLineLength bytes without a terminator, or a ring filled to the brim
    // without one, is handed out as a line so that noise cannot stall the
    // reader and the producer for good.
    int ReadLine(char* dst, int max);

    // Set after every write that stored bytes (null: none). The event must
    // outlive its registration; after SetWake(nullptr) it is no longer touched.
    void SetWake(WakeEvent* event);

    // Waits until `ready` holds, waking whenever the ring changes (a write, a
    // read or a clear), for at most timeoutMs; returns `ready` at the end.
    // `ready` is asked under the ring's lock, so it must not call the ring's
    // locking operations; Count() and FreeRoom() are fine. Any number of
    // threads may wait.
    bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);

    int Count() const { return count.load(std::memory_order_acquire); }
    int Capacity() const { return capacity; }
    int FreeRoom() const { return capacity - Count(); }
    int WriteIndex() const;
    int ReadIndex() const;

    static constexpr int MaxLineLength = 1024;

private:
    mutable QMutex mutex;
    int writeIndex = 0;
    int readIndex = 0;
    std::atomic<int> count{0};
    int capacity = 0;
    std::unique_ptr<char[]> storage;
    WakeEvent* wake = nullptr; // guarded by mutex; not owned
    QWaitCondition changed;    // with mutex
    int waiters = 0;           // guarded by mutex: threads in WaitUntil
};
