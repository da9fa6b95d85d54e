/*
 * Captures from Linux cameras through V4L2, with the system calls routed through V4l2Io.
 * OpenDevice reads formats and controls; StartPreview, or TakePhoto without a preview, then starts
 * one worker thread that grabs frames and reports to the sink. Live frames pass through pending_
 * under frameLock_, where a newer frame replaces an unread one, while stills go straight to
 * OnPhoto. A still during preview is requested through photoWanted_ and taken by the same worker.
 * stop_ ends the worker, and JoinWorker must run before the thread object is reused or the
 * descriptor closed.
 */
#include "camera/v4l2capturebackend.h"

#include "camera/cameracapimage.h"

#include <QDir>
#include <QFileInfo>

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// ---- the real system calls ---------------------------------------------

V4l2Io::~V4l2Io() = default;

QStringList V4l2Io::Nodes()
{
    QStringList nodes;
    const QDir dev(QStringLiteral("/dev"));
    // QDir::System is needed because device nodes are neither regular files nor directories.
    for (const QString& name : dev.entryList({QStringLiteral("video*")}, QDir::System, QDir::Name))
        nodes << dev.filePath(name);
    return nodes;
}

QString V4l2Io::ByIdName(const QString& node)
{
    const QDir byId(QStringLiteral("/dev/v4l/by-id"));
    const QString target = QFileInfo(node).canonicalFilePath();
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        // The by-id entries are symbolic links to the nodes, so both sides are compared as
        // resolved paths.
        if (link.canonicalFilePath() == target)
            return link.fileName();
    }
    return {};
}

int V4l2Io::Open(const QString& path)
{
    // Non-blocking, so that a dequeue with no filled buffer returns at once instead of hanging the
    // worker. Failure comes back as a negative errno, told from a descriptor by its sign.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

void V4l2Io::Close(int fd)
{
    ::close(fd);
}

int V4l2Io::Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    // A signal may interrupt the call, which is then simply repeated. Unlike Open, the result is 0
    // or a positive errno, so a true value means failure.
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? errno : 0;
}

void* V4l2Io::Map(int fd, size_t length, qint64 offset)
{
    // Shared, because the driver fills these pages and its writes must be visible here.
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, off_t(offset));
    return p == MAP_FAILED ? nullptr : p;
}

void V4l2Io::Unmap(void* address, size_t length)
{
    ::munmap(address, length);
}

// Gives 1 when a buffer can be dequeued, 0 after a timeout or a signal, and a negative errno on
// failure.
int V4l2Io::Wait(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : -errno;
    // An error condition with nothing to read is treated as a lost camera. With POLLIN also set,
    // the waiting frame is fetched first.
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLIN))
        return -ENODEV;
    return r > 0 ? 1 : 0;
}

// ---- the back-end ------------------------------------------------------

namespace {

constexpr int kBufferCount = 4;
// Ends an enumeration even if a driver never answers an index with an error.
constexpr int kMaxEnumerated = 256;
// A driver's buffer larger than this is not taken (four bytes a pixel at the
// largest frame size would be 1 GiB; no camera needs a quarter of that).
constexpr quint32 kMaxBufferLength = 256u * 1024 * 1024;

QString FixedText(const __u8* text, size_t size)
{
    // strnlen stops at the end of the array when no zero byte ends the text.
    return QString::fromUtf8(reinterpret_cast<const char*>(text), int(strnlen(reinterpret_cast<const char*>(text), size)));
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

V4l2CaptureBackend::V4l2CaptureBackend(std::unique_ptr<V4l2Io> io) : io_(std::move(io)) {}

V4l2CaptureBackend::~V4l2CaptureBackend()
{
    CloseDevice();
}

void V4l2CaptureBackend::Report(int type, const QString& message)
{
    if (sink_)
        sink_->OnCaptureEvent(type, message);
}

bool V4l2CaptureBackend::Load()
{
    return !Devices().empty();
}

bool V4l2CaptureBackend::Init(CaptureSink* sink)
{
    sink_ = sink;
    return true;
}

void V4l2CaptureBackend::Deinit()
{
    CloseDevice();
    sink_ = nullptr;
}

std::vector<CaptureDeviceInfo> V4l2CaptureBackend::Devices()
{
    std::vector<CaptureDeviceInfo> devices;
    for (const QString& node : io_->Nodes()) {
        const int fd = io_->Open(node);
        if (fd < 0)
            continue;
        v4l2_capability cap{};
        const int error = io_->Ioctl(fd, VIDIOC_QUERYCAP, &cap);
        io_->Close(fd);
        if (error)
            continue;
        // capabilities describes the whole device, device_caps only this node. Where the driver
        // supplies the latter it must be the one tested, or a metadata node would pass as a
        // camera.
        const quint32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        // Metadata and output nodes of the same camera are not cameras.
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
            continue;
        const QString name = FixedText(cap.card, sizeof cap.card);
        const QString bus = FixedText(cap.bus_info, sizeof cap.bus_info);
        // The by-id name and the bus position stay the same when the camera
        // is plugged in again, unlike the node's number.
        QString identifier = io_->ByIdName(node);
        if (identifier.isEmpty() && !bus.isEmpty())
            identifier = QStringLiteral("v4l2:") + bus;
        if (name.isEmpty() || identifier.isEmpty())
            continue;
        devices.push_back({node, name, identifier});
    }
    return devices;
}

bool V4l2CaptureBackend::OpenDevice(const QString& key)
{
    CloseDevice();
    const int fd = io_->Open(key);
    if (fd < 0) {
        Report(CaptureEvent::Error, QStringLiteral("Cannot open camera %1: %2").arg(key, ErrorText(-fd)));
        return false;
    }
    fd_ = fd;
    node_ = key;
    ReadFormats();
    ReadControls();
    return true;
}

void V4l2CaptureBackend::CloseDevice()
{
    // The worker uses fd_ and formats_, so it is stopped and joined before either is released.
    // Joining also clears stop_ for the next run.
    stop_ = true;
    JoinWorker();
    if (streaming_)
        StopStream();
    previewing_ = false;
    if (fd_ >= 0)
        io_->Close(fd_);
    fd_ = -1;
    node_.clear();
    formats_.clear();
    streamFormat_ = -1;
    photoFormat_ = CaptureFormat();
    controls_ = CaptureControls();
    std::lock_guard<std::mutex> lock(frameLock_);
    pending_ = CaptureFrame();
}

void V4l2CaptureBackend::ReadFormats()
{
    formats_.clear();
    // MJPEG first: at equal sizes it is the one taken.
    for (quint32 wanted : {quint32(V4L2_PIX_FMT_MJPEG), quint32(V4L2_PIX_FMT_YUYV)}) {
        bool offered = false;
        for (int i = 0; i < kMaxEnumerated; ++i) {
            v4l2_fmtdesc desc{};
            desc.index = quint32(i);
            desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (io_->Ioctl(fd_, VIDIOC_ENUM_FMT, &desc))
                break;
            if (desc.pixelformat == wanted) {
                offered = true;
                break;
            }
        }
        if (!offered)
            continue;
        for (int i = 0; i < kMaxEnumerated; ++i) {
            v4l2_frmsizeenum size{};
            size.index = quint32(i);
            size.pixel_format = wanted;
            if (io_->Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size))
                break;
            CaptureFormat f;
            f.pixelFormat = wanted;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                f.width = int(size.discrete.width);
                f.height = int(size.discrete.height);
            } else {
                // A stepwise or continuous range is described by a single entry. Only its largest
                // size is listed, and the loop ends after it.
                f.width = int(size.stepwise.max_width);
                f.height = int(size.stepwise.max_height);
            }
            if (f.width < 1 || f.height < 1 || f.width > kMaxCaptureFrameSide || f.height > kMaxCaptureFrameSide)
                continue;
            // This check carries out the preference: if MJPEG offers 1920 x 1080 and YUYV offers
            // 1920 x 1080 and 640 x 480, only 640 x 480 is added as YUYV.
            bool known = false;
            for (const CaptureFormat& k : formats_)
                known = known || (k.width == f.width && k.height == f.height);
            if (known)
                continue;
            v4l2_frmivalenum interval{};
            interval.pixel_format = wanted;
            interval.width = quint32(f.width);
            interval.height = quint32(f.height);
            // Only the first interval is asked for. It is seconds per frame, so the rate is its
            // inverse: 1/30 gives 30 frames per second. The numerator check avoids a division by
            // zero.
            if (!io_->Ioctl(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &interval) && interval.type == V4L2_FRMIVAL_TYPE_DISCRETE
                && interval.discrete.numerator > 0)
                f.frameRate = float(interval.discrete.denominator) / float(interval.discrete.numerator);
            formats_.push_back(f);
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
    if (!formats_.empty())
        streamFormat_ = 0;
    photoFormat_ = formats_.empty() ? CaptureFormat() : formats_.front();
}

void V4l2CaptureBackend::ReadControls()
{
    controls_ = CaptureControls();
    // A control that the driver lacks, has disabled or cannot read leaves its record at the
    // default.
    auto read = [this](quint32 cid, CaptureControl& c) {
        v4l2_queryctrl query{};
        query.id = cid;
        if (io_->Ioctl(fd_, VIDIOC_QUERYCTRL, &query) || (query.flags & V4L2_CTRL_FLAG_DISABLED))
            return false;
        v4l2_control value{};
        value.id = cid;
        if (io_->Ioctl(fd_, VIDIOC_G_CTRL, &value))
            return false;
        c.id = int(cid);
        c.minimum = query.minimum;
        c.maximum = query.maximum;
        c.value = value.value;
        c.mode = 2;
        return true;
    };
    read(V4L2_CID_BRIGHTNESS, controls_[kBrightnessControl]);
    CaptureControl& exposure = controls_[kExposureControl];
    if (read(V4L2_CID_EXPOSURE_ABSOLUTE, exposure)) {
        v4l2_control autoMode{};
        autoMode.id = V4L2_CID_EXPOSURE_AUTO;
        // Mode 2 is manual and 1 automatic. When this query fails, the 2 set by read stays.
        if (!io_->Ioctl(fd_, VIDIOC_G_CTRL, &autoMode))
            exposure.mode = autoMode.value == V4L2_EXPOSURE_MANUAL ? 2 : 1;
    }
}

std::vector<CaptureFormat> V4l2CaptureBackend::Formats()
{
    return formats_;
}

// An index outside the list is ignored. A running stream is not changed; the choice applies when
// the live format is next started, which also happens after a still taken during preview.
void V4l2CaptureBackend::UseFormat(int index)
{
    if (index >= 0 && index < int(formats_.size()))
        streamFormat_ = index;
}

// A size that is not in the list leaves the previous photo format in place.
void V4l2CaptureBackend::SetPhotoResolution(int width, int height)
{
    for (const CaptureFormat& f : formats_) {
        if (f.width == width && f.height == height) {
            photoFormat_ = f;
            return;
        }
    }
}

CaptureControls V4l2CaptureBackend::Controls()
{
    return controls_;
}

bool V4l2CaptureBackend::SetControl(int record, const CaptureControl& control, int value)
{
    if (fd_ < 0 || control.id == -1 || record < 0 || record >= kCaptureControlCount)
        return false;
    if (record == kExposureControl) {
        v4l2_control autoMode{};
        autoMode.id = V4L2_CID_EXPOSURE_AUTO;
        autoMode.value = control.mode == 2 ? V4L2_EXPOSURE_MANUAL : V4L2_EXPOSURE_APERTURE_PRIORITY;
        // A driver may accept only one of the two automatic modes, so full auto is tried when
        // aperture priority is refused. A refused switch to manual does not return here; the value
        // is still sent below.
        if (io_->Ioctl(fd_, VIDIOC_S_CTRL, &autoMode) && control.mode != 2) {
            autoMode.value = V4L2_EXPOSURE_AUTO;
            if (io_->Ioctl(fd_, VIDIOC_S_CTRL, &autoMode))
                return false;
        }
        // In automatic mode the camera picks the exposure, so no value is sent.
        if (control.mode != 2) {
            controls_[size_t(record)] = control;
            return true;
        }
    }
    v4l2_control set{};
    set.id = quint32(control.id);
    set.value = value;
    if (const int error = io_->Ioctl(fd_, VIDIOC_S_CTRL, &set)) {
        Report(CaptureEvent::Message, QStringLiteral("Camera control %1 not set: %2").arg(control.id).arg(ErrorText(error)));
        return false;
    }
    controls_[size_t(record)] = control;
    return true;
}

// ---- streaming ---------------------------------------------------------

bool V4l2CaptureBackend::StartStream(const CaptureFormat& format)
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = quint32(format.width);
    fmt.fmt.pix.height = quint32(format.height);
    fmt.fmt.pix.pixelformat = format.pixelFormat;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    if (const int error = io_->Ioctl(fd_, VIDIOC_S_FMT, &fmt)) {
        Report(CaptureEvent::Error, QStringLiteral("Camera format %1x%2 refused: %3").arg(format.width).arg(format.height).arg(ErrorText(error)));
        return false;
    }
    // The driver answers with what it will really deliver.
    streamShape_ = CaptureFrame();
    streamShape_.pixelFormat = fmt.fmt.pix.pixelformat;
    // Capped at one past the limit, so that the value fits an int while an oversized frame still
    // reads as oversized.
    streamShape_.width = int(qMin<quint32>(fmt.fmt.pix.width, quint32(kMaxCaptureFrameSide) + 1));
    streamShape_.height = int(qMin<quint32>(fmt.fmt.pix.height, quint32(kMaxCaptureFrameSide) + 1));
    streamShape_.bytesPerLine = int(qMin<quint32>(fmt.fmt.pix.bytesperline, kMaxBufferLength));

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (const int error = io_->Ioctl(fd_, VIDIOC_REQBUFS, &request)) {
        Report(CaptureEvent::Error, QStringLiteral("Camera buffers refused: %1").arg(ErrorText(error)));
        return false;
    }
    streaming_ = true;  // from here StopStream undoes what was done
    // The driver may grant more or fewer buffers than the 4 requested; at most 8 are used.
    const quint32 count = qMin<quint32>(request.count, 2 * kBufferCount);
    for (quint32 i = 0; i < count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (io_->Ioctl(fd_, VIDIOC_QUERYBUF, &buf) || buf.length == 0 || buf.length > kMaxBufferLength) {
            StopStream();
            return false;
        }
        void* address = io_->Map(fd_, buf.length, buf.m.offset);
        if (!address) {
            StopStream();
            return false;
        }
        // Recorded before it is queued, so that StopStream also unmaps this buffer if queuing
        // fails.
        buffers_.push_back({address, buf.length});
        if (io_->Ioctl(fd_, VIDIOC_QBUF, &buf)) {
            StopStream();
            return false;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (buffers_.empty() || io_->Ioctl(fd_, VIDIOC_STREAMON, &type)) {
        StopStream();
        return false;
    }
    return true;
}

void V4l2CaptureBackend::StopStream()
{
    // The order matters: the stream stops, the mappings go, and only then does a request for 0
    // buffers free them, since a driver may refuse to free buffers still mapped. Errors are
    // ignored because this also cleans up after a failed start or a lost camera.
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    io_->Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    for (const Buffer& b : buffers_)
        io_->Unmap(b.address, b.length);
    buffers_.clear();
    v4l2_requestbuffers release{};
    release.count = 0;
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    io_->Ioctl(fd_, VIDIOC_REQBUFS, &release);
    streaming_ = false;
}

V4l2CaptureBackend::Grab V4l2CaptureBackend::GrabFrame(CaptureFrame& frame, int timeoutMs)
{
    const int ready = io_->Wait(fd_, timeoutMs);
    if (ready == -ENODEV)
        return Grab::Lost;
    if (ready <= 0)
        return Grab::Nothing;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (const int error = io_->Ioctl(fd_, VIDIOC_DQBUF, &buf)) {
        if (error == ENODEV)
            return Grab::Lost;
        return Grab::Nothing;
    }
    Grab result = Grab::Frame;
    if (buf.index >= buffers_.size()) {
        Report(CaptureEvent::Message, QStringLiteral("Camera frame dropped: buffer %1 unknown").arg(buf.index));
        return Grab::Dropped;
    }
    const Buffer& b = buffers_[buf.index];
    if (buf.bytesused > b.length || buf.bytesused == 0 || (buf.flags & V4L2_BUF_FLAG_ERROR)) {
        Report(CaptureEvent::Message, QStringLiteral("Camera frame dropped: %1 bytes used of a buffer of %2").arg(buf.bytesused).arg(b.length));
        result = Grab::Dropped;
    } else {
        frame = streamShape_;
        // A deep copy, because the driver may overwrite the mapped memory once the buffer is
        // queued again below.
        frame.data = QByteArray(static_cast<const char*>(b.address), int(buf.bytesused));
    }
    // Rejected frames go back too; otherwise each one would leave the driver a buffer short until
    // the stream stalled.
    if (io_->Ioctl(fd_, VIDIOC_QBUF, &buf) == ENODEV)
        return Grab::Lost;
    return result;
}

void V4l2CaptureBackend::Run(bool live)
{
    if (!live) {
        TakePhotoNow(false);
        workerRunning_ = false;
        return;
    }
    while (!stop_) {
        // Reading and clearing the request in one step keeps a request that arrives just
        // afterwards for the next round.
        if (photoWanted_.exchange(false)) {
            TakePhotoNow(true);
            // No stream after a still means that the camera was lost, the live format did not
            // start again or a stop was asked for.
            if (!streaming_)
                break;
            continue;
        }
        CaptureFrame frame;
        // The 100 ms limit also bounds how long a quiet camera can delay the check of stop_.
        const Grab g = GrabFrame(frame, 100);
        if (g == Grab::Lost) {
            Report(CaptureEvent::Busy);
            Report(CaptureEvent::DeviceLost);
            break;
        }
        if (g == Grab::Frame) {
            {
                // The lock is released before the sink is told, so that the sink can call
                // TakeLiveFrame from its callback without deadlocking on this mutex.
                std::lock_guard<std::mutex> lock(frameLock_);
                pending_ = frame;
            }
            Report(CaptureEvent::Frame);
        }
    }
    if (streaming_)
        StopStream();
    // Cleared here as well as in StopPreview, because the loop can end by itself when the camera
    // is lost.
    previewing_ = false;
    workerRunning_ = false;
}

// On the worker: the stream stops, the photo format takes one frame, and the
// live format is restored when it ran.
void V4l2CaptureBackend::TakePhotoNow(bool live)
{
    Report(CaptureEvent::Busy);
    // The format cannot be changed while the live stream's buffers are allocated, so the stream is
    // taken down first.
    if (streaming_)
        StopStream();
    CaptureFrame photo;
    bool lost = false;
    if (StartStream(photoFormat_)) {
        // This counts attempts, not elapsed time: a limit of 1000 allows at most 10 grabs, and a
        // dropped frame uses up one of them even if it came at once.
        for (int waited = 0; waited < photoTimeoutMs_ && !stop_; waited += 100) {
            const Grab g = GrabFrame(photo, 100);
            if (g == Grab::Frame)
                break;
            if (g == Grab::Lost) {
                lost = true;
                break;
            }
        }
        StopStream();
    }
    if (photo.data.isEmpty() && !lost)
        Report(CaptureEvent::Message, QStringLiteral("Camera still not taken"));
    // Delivered even when empty, so that the caller waiting for it learns.
    if (sink_)
        sink_->OnPhoto(photo);
    if (lost) {
        Report(CaptureEvent::DeviceLost);
        return;
    }
    if (live && streamFormat_ >= 0 && !stop_)
        StartStream(formats_[size_t(streamFormat_)]);
    Report(CaptureEvent::Ready);
}

void V4l2CaptureBackend::JoinWorker()
{
    // A thread that has finished its work is still joinable, and assigning a new thread over it
    // would end the program.
    if (worker_.joinable())
        worker_.join();
    // Reset only after the join; cleared earlier, the worker could miss the request and run on.
    stop_ = false;
}

bool V4l2CaptureBackend::StartPreview()
{
    if (fd_ < 0 || streamFormat_ < 0)
        return false;
    if (previewing_)
        return true;
    if (workerRunning_)
        return false;  // a still is being taken
    JoinWorker();
    if (!StartStream(formats_[size_t(streamFormat_)]))
        return false;
    // Both flags are set before the thread starts, because Run clears them when it ends. Set
    // afterwards, they could stay true with no worker left.
    previewing_ = true;
    workerRunning_ = true;
    worker_ = std::thread([this] { Run(true); });
    Report(CaptureEvent::Ready);
    return true;
}

void V4l2CaptureBackend::StopPreview()
{
    // A still being taken without a preview is stopped as well. Since a thread cannot join itself,
    // the sink must not call this from a callback that runs on the worker.
    if (!previewing_ && !workerRunning_)
        return;
    stop_ = true;
    JoinWorker();
    previewing_ = false;
}

bool V4l2CaptureBackend::IsPreviewing()
{
    return previewing_;
}

bool V4l2CaptureBackend::TakePhoto()
{
    // A width of 0 means that no usable format was found when the device was opened.
    if (fd_ < 0 || photoFormat_.width < 1)
        return false;
    if (previewing_) {
        // Only a flag, so several requests made before the worker looks at it give one photo.
        photoWanted_ = true;
        return true;
    }
    if (workerRunning_)
        return false;
    JoinWorker();
    workerRunning_ = true;
    worker_ = std::thread([this] { Run(false); });
    return true;
}

bool V4l2CaptureBackend::HandleWake()
{
    // A stream that ran across a suspend rarely delivers again: it is taken
    // down here and started anew by the caller.
    if (!previewing_)
        return false;
    StopPreview();
    // True tells the caller that the device is still open and the preview can be started again.
    return fd_ >= 0;
}

CaptureFrame V4l2CaptureBackend::TakeLiveFrame()
{
    std::lock_guard<std::mutex> lock(frameLock_);
    CaptureFrame frame = pending_;
    // Emptying the slot hands each frame out once; a second call before the next frame returns an
    // empty one.
    pending_ = CaptureFrame();
    return frame;
}
