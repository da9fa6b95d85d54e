/*
 * Passes bytes from a producer to a consumer through a fixed array that wraps at its end. Two
 * indexes mark where to write and read next, and the count tells full from empty, since the
 * indexes are equal in both cases. Write(), Read() and Clear() wake the threads in WaitUntil();
 * Write() also sets the registered event, for a consumer that sleeps on that instead.
 */
#include "connections/ringbuffer.h"

#include "connections/wakeevent.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

RingBuffer::RingBuffer(int capacity)
{
    Resize(capacity);
}

RingBuffer::~RingBuffer()
{
    QMutexLocker lock(&mutex);
    storage.reset();
    writeIndex = readIndex = 0;
    count.store(0);
    capacity = 0;
}

void RingBuffer::Resize(int newCapacity)
{
    QMutexLocker lock(&mutex);
    storage.reset();
    writeIndex = readIndex = 0;
    count.store(0);
    capacity = std::max(0, newCapacity);
    if (capacity > 0)
        storage = std::make_unique<char[]>(static_cast<size_t>(capacity));
}

void RingBuffer::Clear()
{
    QMutexLocker lock(&mutex);
    writeIndex = readIndex = 0;
    count.store(0, std::memory_order_release);
    if (waiters > 0)
        changed.wakeAll();
}

int RingBuffer::WriteIndex() const
{
    QMutexLocker lock(&mutex);
    return writeIndex;
}

int RingBuffer::ReadIndex() const
{
    QMutexLocker lock(&mutex);
    return readIndex;
}

int RingBuffer::Write(const char* src, int n)
{
    if (n <= 0 || !src)
        return 0;
    QMutexLocker lock(&mutex);
    n = std::min(n, capacity - count.load());
    int left = n;
    while (left > 0) {
        // A copy stops at the end of the array and goes on at its start. With capacity 8 and
        // writeIndex 6, 5 bytes go in as 2 and then 3, leaving writeIndex at 3.
        const int piece = std::min(left, capacity - writeIndex);
        std::memcpy(storage.get() + writeIndex, src, static_cast<size_t>(piece));
        src += piece;
        left -= piece;
        writeIndex += piece;
        if (writeIndex == capacity)
            writeIndex = 0;
        count.fetch_add(piece, std::memory_order_release);
    }
    // Under the lock, so that SetWake(nullptr) means no Set() is under way.
    if (n > 0 && wake)
        wake->Set();
    if (n > 0 && waiters > 0)
        changed.wakeAll();
    return n;
}

void RingBuffer::SetWake(WakeEvent* event)
{
    QMutexLocker lock(&mutex);
    wake = event;
}

int RingBuffer::Read(char* dst, int n)
{
    if (n <= 0)
        return 0;
    QMutexLocker lock(&mutex);
    n = std::min(n, count.load());
    int left = n;
    while (left > 0) {
        const int piece = std::min(left, capacity - readIndex);
        std::memcpy(dst, storage.get() + readIndex, static_cast<size_t>(piece));
        dst += piece;
        left -= piece;
        readIndex += piece;
        if (readIndex == capacity)
            readIndex = 0;
        count.fetch_sub(piece, std::memory_order_release);
    }
    if (n > 0 && waiters > 0)
        changed.wakeAll();
    return n;
}

bool RingBuffer::WaitUntil(const std::function<bool()>& ready, int timeoutMs)
{
    // QDeadlineTimer takes -1 as forever, so negative times are raised to 0, which asks `ready`
    // once and returns.
    QDeadlineTimer deadline(std::max(timeoutMs, 0));
    QMutexLocker lock(&mutex);
    ++waiters;
    // The mutex is held from this check until wait() releases it, so a change cannot slip in
    // between and leave the thread asleep.
    bool result = ready();
    while (!result && !deadline.hasExpired()) {
        changed.wait(&mutex, deadline);
        result = ready();
    }
    --waiters;
    return result;
}

int RingBuffer::ReadLine(char* dst, int max)
{
    int take = 0;
    {
        // The lock must end with this block: Read() takes the same mutex, which is not recursive.
        QMutexLocker lock(&mutex);
        const int held = count.load();
        const int m = std::min(max, held);
        auto at = [&](int i) { return storage[(readIndex + i) % capacity]; };
        int i = 0;
        while (i < m && at(i) != '\r' && at(i) != '\n')
            ++i;
        // With "G0\r\nG1" held, i stops at 2, the terminators carry it to 4, and "G1" stays. A
        // "\n" that arrives after its "\r" was taken comes back as a line of its own.
        if (i < m) {
            while (i < m && (at(i) == '\r' || at(i) == '\n'))
                ++i;
            take = i;
        } else if (m >= MaxLineLength || (held > 0 && held == capacity && m == held)) {
            take = std::min(m, MaxLineLength);
            qWarning().noquote() << QStringLiteral("Received %1 bytes without a line end; handed out as one line")
                                        .arg(take);
        }
    }
    // Only the one consumer takes bytes, and the producer only adds behind
    // the line, so the line is still there after the lock was let go.
    return take > 0 ? Read(dst, take) : 0;
}
