/*
 * Plays the part of a camera behind CaptureBackend, serving encoded pictures from a folder or from
 * photoSource as live frames and stills. One worker thread in Run delivers both: StartPreview
 * starts it for a stream, and TakePhoto wakes it or starts it for a single still. The waiting
 * frame, the photo queue and the stop and live flags are shared with the callers under lock_. Live
 * frames are announced by an event and fetched with TakeLiveFrame, while stills go straight to the
 * sink. Switches such as openWorks make single steps fail on demand.
 */
#include "camera/fakecapturebackend.h"

#include <QDir>
#include <QFile>

#include <linux/videodev2.h>

#include <chrono>

FakeCaptureBackend::FakeCaptureBackend() = default;

FakeCaptureBackend::~FakeCaptureBackend()
{
    // The worker uses this object's members, and destroying a joinable std::thread ends the
    // program, so it is joined first.
    StopThread();
}

std::unique_ptr<FakeCaptureBackend> FakeCaptureBackend::FromFolder(const QString& folder)
{
    auto fake = std::make_unique<FakeCaptureBackend>();
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return fake;
    Device camera;
    camera.info = {QStringLiteral("fake:0"), QStringLiteral("Fake Camera"), QStringLiteral("fake:camera0")};
    camera.formats = {{1920, 1080, 30.0f, V4L2_PIX_FMT_MJPEG},
                      {3840, 2160, 15.0f, V4L2_PIX_FMT_MJPEG},
                      {640, 480, 30.0f, V4L2_PIX_FMT_MJPEG}};
    // In field order: id, value, minimum, maximum, two data words, mode. Brightness is 128 within
    // 0 to 255 and manual; exposure is 100 within 1 to 5000 and automatic.
    camera.controls[kBrightnessControl] = {1, 128, 0, 255, 0, 0, 2};
    camera.controls[kExposureControl] = {2, 100, 1, 5000, 0, 0, 1};
    fake->devices.push_back(camera);
    for (const QString& name : dir.entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                             QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.size() <= 64 * 1024 * 1024 && file.open(QIODevice::ReadOnly))
            fake->pictures << file.readAll();
    }
    return fake;
}

void FakeCaptureBackend::Inject(int type, const QString& message)
{
    // The pointer is loaded once, so the null check and the call use the same value even if Deinit
    // clears it in between.
    if (CaptureSink* sink = sink_.load())
        sink->OnCaptureEvent(type, message);
}

void FakeCaptureBackend::InjectPhoto(const CaptureFrame& photo)
{
    if (CaptureSink* sink = sink_.load())
        sink->OnPhoto(photo);
}

bool FakeCaptureBackend::Load()
{
    return loadable;
}

bool FakeCaptureBackend::Init(CaptureSink* sink)
{
    if (!initWorks)
        return false;
    sink_ = sink;
    return true;
}

void FakeCaptureBackend::Deinit()
{
    // Closing joins the worker, so it makes no further call to the sink after it is cleared.
    CloseDevice();
    sink_ = nullptr;
}

std::vector<CaptureDeviceInfo> FakeCaptureBackend::Devices()
{
    std::vector<CaptureDeviceInfo> list;
    for (const Device& d : devices) {
        if (!d.info.name.isEmpty() && !d.info.identifier.isEmpty())
            list.push_back(d.info);
    }
    return list;
}

bool FakeCaptureBackend::OpenDevice(const QString& key)
{
    CloseDevice();
    if (!openWorks) {
        Inject(CaptureEvent::Error, QStringLiteral("Cannot open camera %1: Device or resource busy").arg(key));
        return false;
    }
    for (const Device& d : devices) {
        if (d.info.key == key) {
            // Points into devices, so that vector must not change while a device is open.
            open_ = &d;
            openedKey = key;
            ++openCount;
            return true;
        }
    }
    return false;
}

void FakeCaptureBackend::CloseDevice()
{
    StopThread();
    // Counts only a real close; OpenDevice also comes through here when nothing is open.
    if (open_)
        ++closeCount;
    open_ = nullptr;
    previewing_ = false;
}

std::vector<CaptureFormat> FakeCaptureBackend::Formats()
{
    return open_ ? open_->formats : std::vector<CaptureFormat>();
}

void FakeCaptureBackend::UseFormat(int index)
{
    usedFormat = index;
}

void FakeCaptureBackend::SetPhotoResolution(int width, int height)
{
    photoWidth = width;
    photoHeight = height;
}

CaptureControls FakeCaptureBackend::Controls()
{
    return open_ ? open_->controls : CaptureControls();
}

bool FakeCaptureBackend::SetControl(int record, const CaptureControl& control, int value)
{
    Q_UNUSED(record);
    Q_UNUSED(value);
    if (!open_ || !setControlWorks)
        return false;
    lastSetControl = control;
    return true;
}

CaptureFrame FakeCaptureBackend::Picture(int index) const
{
    CaptureFrame frame;
    frame.pixelFormat = V4L2_PIX_FMT_MJPEG;
    // The index wraps round: with three pictures, index 4 gives 4 % 3 = 1, the second one. Without
    // pictures the frame is still delivered, with empty data.
    if (!pictures.isEmpty())
        frame.data = pictures.at(index % pictures.size());
    return frame;
}

void FakeCaptureBackend::Run()
{
    // The lock is released around each call to the sink, since a receiver that calls TakeLiveFrame
    // from there would otherwise deadlock on it. Wanted photos go before the next live frame, and
    // without a live stream the loop ends once none is wanted.
    std::unique_lock<std::mutex> lock(lock_);
    while (!stop_) {
        if (photosWanted_ > 0) {
            --photosWanted_;
            CaptureFrame photo;
            if (!madePhotos_.empty()) {
                photo = madePhotos_.front();
                madePhotos_.pop_front();
            } else {
                photo = Picture(nextPicture_++);
            }
            lock.unlock();
            InjectPhoto(photo);
            lock.lock();
            continue;
        }
        if (!live_)
            break;
        pending_ = Picture(nextPicture_++);
        lock.unlock();
        ++framesDelivered_;
        Inject(CaptureEvent::Frame);
        lock.lock();
        // Sleeps for one frame interval, but a stop or a photo request ends the pause early.
        wake_.wait_for(lock, std::chrono::milliseconds(frameIntervalMs), [this] { return stop_ || photosWanted_ > 0; });
    }
}

// Joins the worker and resets the shared state for the next one, dropping photos not yet
// delivered. The join happens without the lock, which Run needs in order to finish. It must not be
// called on the worker thread, which cannot join itself.
void FakeCaptureBackend::StopThread()
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = false;
    live_ = false;
    photosWanted_ = 0;
    madePhotos_.clear();
}

bool FakeCaptureBackend::StartPreview()
{
    if (!open_ || !startWorks)
        return false;
    if (!formatWorks) {
        const CaptureFormat f = usedFormat >= 0 && usedFormat < int(open_->formats.size()) ? open_->formats[size_t(usedFormat)]
                                                                                            : CaptureFormat();
        Inject(CaptureEvent::Error, QStringLiteral("Camera format %1x%2 refused: Invalid argument").arg(f.width).arg(f.height));
        return false;
    }
    if (previewing_)
        return true;
    // A worker started for a still may be running or finished but not joined, and assigning over a
    // joinable thread ends the program. It also clears live_, so that flag is set afterwards.
    StopThread();
    {
        std::lock_guard<std::mutex> lock(lock_);
        live_ = true;
    }
    previewing_ = true;
    thread_ = std::thread([this] { Run(); });
    Inject(CaptureEvent::Ready);
    return true;
}

void FakeCaptureBackend::StopPreview()
{
    StopThread();
    previewing_ = false;
}

bool FakeCaptureBackend::IsPreviewing()
{
    return previewing_;
}

bool FakeCaptureBackend::TakePhoto()
{
    if (!open_ || !photoWorks)
        return false;
    const bool made = bool(photoSource);
    CaptureFrame photo;
    if (made)
        photo = photoSource();
    // Gives the bare answer without queuing a photo, so with photoAccepted set a request is
    // accepted and OnPhoto never follows.
    if (!photosAnswer)
        return photoAccepted;
    if (previewing_) {
        {
            std::lock_guard<std::mutex> lock(lock_);
            ++photosWanted_;
            if (made)
                madePhotos_.push_back(std::move(photo));
        }
        wake_.notify_all();
        return true;
    }
    // Without a preview, a still not yet delivered is dropped in favour of this one. As live_
    // stays false, the new worker ends after its single photo.
    StopThread();
    {
        std::lock_guard<std::mutex> lock(lock_);
        photosWanted_ = 1;
        if (made)
            madePhotos_.push_back(std::move(photo));
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool FakeCaptureBackend::HandleWake()
{
    if (!previewing_)
        return false;
    // Stopped fully, so that the next StartPreview starts a new worker instead of returning early.
    StopPreview();
    return true;
}

CaptureFrame FakeCaptureBackend::TakeLiveFrame()
{
    std::lock_guard<std::mutex> lock(lock_);
    CaptureFrame frame = pending_;
    // Emptied so that each frame is handed out once; a second call before the next frame returns
    // an empty one.
    pending_ = CaptureFrame();
    return frame;
}
