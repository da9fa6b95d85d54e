/*
 * Plays a capture device from memory: Open hands out descriptors, Ioctl answers V4L2 requests from
 * the scripted tables, and Map exposes the buffers that REQBUFS made. A frame goes from PushFrame
 * into frames_, Wait reports it once streaming is on, and DQBUF copies it into the oldest queued
 * buffer. One mutex guards the state that changes during play, so a test can push frames and read
 * the log while another thread captures. Open and Wait return errors as negative numbers, Ioctl as
 * positive ones.
 */
#include "scriptedv4l2io.h"

#include <cerrno>
#include <chrono>
#include <cstring>

void ScriptedV4l2Io::PushFrame(const Frame& frame)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        frames_.push_back(frame);
    }
    // Notifying after the lock is released lets the woken waiter take the mutex at once.
    arrived_.notify_all();
}

QStringList ScriptedV4l2Io::Calls() const
{
    std::lock_guard<std::mutex> lock(lock_);
    QStringList list;
    for (const std::string& call : calls_)
        list << QString::fromStdString(call);
    return list;
}

v4l2_format ScriptedV4l2Io::LastFormat() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return format_;
}

int ScriptedV4l2Io::OpenFds() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return openFds_;
}

QStringList ScriptedV4l2Io::Nodes()
{
    QStringList list;
    for (const Node& n : nodes)
        list << n.path;
    return list;
}

QString ScriptedV4l2Io::ByIdName(const QString& node)
{
    // The nodes are read without the lock here, so the list must be complete before another thread
    // uses the device.
    for (const Node& n : nodes) {
        if (n.path == node)
            return n.byId;
    }
    return {};
}

int ScriptedV4l2Io::Open(const QString& path)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].path == path) {
            // A scripted failure returns before the count goes up, so OpenFds counts successful
            // opens only and needs no matching Close.
            if (nodes[i].openError)
                return -nodes[i].openError;
            ++openFds_;
            return 100 + int(i);  // the node's index is in the descriptor
        }
    }
    return -ENOENT;
}

void ScriptedV4l2Io::Close(int)
{
    std::lock_guard<std::mutex> lock(lock_);
    --openFds_;
}

namespace {
void CopyText(__u8* to, size_t size, const QString& text)
{
    // No terminating zero is written, so a shorter text ends properly only in a structure the
    // caller has zeroed.
    const QByteArray bytes = text.toUtf8();
    std::memcpy(to, bytes.constData(), std::min(size, size_t(bytes.size())));
}
} // namespace

int ScriptedV4l2Io::Ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard<std::mutex> lock(lock_);
    switch (request) {
    case VIDIOC_QUERYCAP: {
        calls_.push_back("QUERYCAP");
        // Undoes the numbering from Open: descriptor 101 is node 1. A descriptor that Open did not
        // give out makes at() throw.
        const Node& n = nodes.at(size_t(fd - 100));
        auto* cap = static_cast<v4l2_capability*>(arg);
        cap->capabilities = n.caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = n.caps;
        CopyText(cap->card, sizeof cap->card, n.card);
        CopyText(cap->bus_info, sizeof cap->bus_info, n.bus);
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        // Several sizes may share a pixel format, so each format is listed once, in order of first
        // appearance. Formats A, B, A give A at index 0, B at index 1 and EINVAL at index 2, which
        // ends the enumeration.
        std::vector<quint32> formats;
        for (const Size& s : sizes) {
            if (std::find(formats.begin(), formats.end(), s.pixelFormat) == formats.end())
                formats.push_back(s.pixelFormat);
        }
        if (desc->index >= formats.size())
            return EINVAL;
        desc->pixelformat = formats[desc->index];
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        quint32 seen = 0;
        for (const Size& s : sizes) {
            if (s.pixelFormat != size->pixel_format)
                continue;
            // Only sizes of the requested format are counted, so the index is a position within
            // that format and not in the whole list.
            if (seen++ == size->index) {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete.width = quint32(s.width);
                size->discrete.height = quint32(s.height);
                return 0;
            }
        }
        return EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(arg);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete.numerator = 1;
        interval->discrete.denominator = 30;
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* query = static_cast<v4l2_queryctrl*>(arg);
        auto it = controls.find(query->id);
        if (it == controls.end())
            return EINVAL;
        *query = it->second;
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        auto it = values.find(c->id);
        if (it == values.end())
            return EINVAL;
        c->value = it->second;
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        // Logged before the check, so a refused setting shows up in Calls too.
        calls_.push_back(QStringLiteral("S_CTRL %1=%2").arg(c->id).arg(c->value).toStdString());
        if (!values.count(c->id))
            return EINVAL;
        values[c->id] = c->value;
        return 0;
    }
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (answerWidth)
            f->fmt.pix.width = quint32(answerWidth);
        if (answerHeight)
            f->fmt.pix.height = quint32(answerHeight);
        f->fmt.pix.bytesperline = f->fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV ? f->fmt.pix.width * 2 : 0;
        // Stored after the overrides, so LastFormat and the log show what was answered, not what
        // was asked for.
        format_ = *f;
        calls_.push_back(QStringLiteral("S_FMT %1x%2").arg(f->fmt.pix.width).arg(f->fmt.pix.height).toStdString());
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        calls_.push_back(QStringLiteral("REQBUFS %1").arg(r->count).toStdString());
        if (streaming_)
            return EBUSY;
        // Replaces all buffers, so pointers from earlier Map calls become invalid. A count of 0
        // releases them.
        buffers_.assign(r->count, std::vector<char>(bufferLength));
        queued_.clear();
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= buffers_.size())
            return EINVAL;
        b->length = quint32(bufferLength);
        // The offset is a label and not a position in memory: buffer 2 gets 0x20000, and Map
        // divides by 0x10000 to find it again. Buffers longer than 0x10000 therefore work as well.
        b->m.offset = b->index * 0x10000;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->index >= buffers_.size())
            return EINVAL;
        queued_.push_back(b->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (!streaming_ || frames_.empty() || queued_.empty())
            return EAGAIN;
        // The frame is used up even when it carries an error, but the queued buffer then stays in
        // the queue for the next one.
        const Frame f = frames_.front();
        frames_.pop_front();
        if (f.dqbufError)
            return f.dqbufError;
        b->index = queued_.front();
        queued_.pop_front();
        std::vector<char>& buffer = buffers_[b->index];
        std::memcpy(buffer.data(), f.bytes.constData(), std::min(buffer.size(), size_t(f.bytes.size())));
        // A bytesUsed of 0 or more overrides the real length: 3000 bytes with bytesUsed 100 are
        // all copied but reported as 100.
        b->bytesused = quint32(f.bytesUsed >= 0 ? f.bytesUsed : f.bytes.size());
        b->length = quint32(buffer.size());
        return 0;
    }
    case VIDIOC_STREAMON:
        calls_.push_back("STREAMON");
        streaming_ = true;
        return 0;
    case VIDIOC_STREAMOFF:
        calls_.push_back("STREAMOFF");
        streaming_ = false;
        return 0;
    default:
        return ENOTTY;
    }
}

void* ScriptedV4l2Io::Map(int, size_t length, qint64 offset)
{
    std::lock_guard<std::mutex> lock(lock_);
    const size_t index = size_t(offset / 0x10000);
    if (index >= buffers_.size() || length > buffers_[index].size())
        return nullptr;
    return buffers_[index].data();
}

void ScriptedV4l2Io::Unmap(void*, size_t) {}

int ScriptedV4l2Io::Wait(int, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    // STREAMON does not notify, so the cap of 20 ms makes the caller come back and look again
    // soon, however long its timeout.
    arrived_.wait_for(lock, std::chrono::milliseconds(std::min(timeoutMs, 20)), [this] { return streaming_ && !frames_.empty(); });
    if (!streaming_ || frames_.empty())
        return 0;
    if (frames_.front().waitError) {
        const int error = frames_.front().waitError;
        // A frame with waitError is dropped here and does not reach DQBUF; any other frame stays
        // at the front for DQBUF to take.
        frames_.pop_front();
        return -error;
    }
    return 1;
}
