/*
 * Collects small writes in a fixed buffer and hands them to the target in order. The destructor
 * does not write the remainder, so Flush must come last.
 */
#include "foundation/bufferedwritedevice.h"

#include <cstring>

#include "foundation/writefully.h"

BufferedWriteDevice::BufferedWriteDevice(QIODevice& target, int bufferBytes)
    : target_(target), buffer_(qMax(bufferBytes, 1), Qt::Uninitialized)
{
    // Unbuffered keeps QIODevice from adding a buffer of its own.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

BufferedWriteDevice::~BufferedWriteDevice() = default;

qint64 BufferedWriteDevice::readData(char*, qint64)
{
    return -1;
}

bool BufferedWriteDevice::Pass(const char* data, qint64 size)
{
    if (failed_)
        return false;
    if (size > 0 && !WriteFully(target_, QByteArray::fromRawData(data, int(size)))) {
        failed_ = true;
        setErrorString(target_.errorString());
        return false;
    }
    return true;
}

qint64 BufferedWriteDevice::writeData(const char* data, qint64 size)
{
    if (failed_)
        return -1;
    const qint64 capacity = buffer_.size();
    // Older bytes go out first, which keeps the order even when a large write then bypasses the
    // buffer.
    if (used_ + size > capacity) {
        if (!Pass(buffer_.constData(), used_))
            return -1;
        used_ = 0;
    }
    if (size >= capacity)
        return Pass(data, size) ? size : -1;
    std::memcpy(buffer_.data() + used_, data, size_t(size));
    used_ += int(size);
    return size;
}

bool BufferedWriteDevice::Flush()
{
    const bool ok = Pass(buffer_.constData(), used_);
    // Emptied even on failure, since failed_ blocks all later writes.
    used_ = 0;
    return ok;
}
