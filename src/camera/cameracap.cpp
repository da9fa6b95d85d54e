/*
 * Runs one camera at a time, be it a capture back-end device, a system camera or a network camera,
 * and turns what it delivers into one set of signals. Initialize loads the back-end and starts
 * discovery, ListCameras builds the list, OpenCamera selects an entry, SetResolution starts the
 * picture, Capture asks for a still and Stop lets go of the source. Back-end reports may come from
 * other threads and reach this object's thread through its event queue. The device generation
 * tells reports of a closed device from current ones, and SetProblem keeps the text that explains
 * a missing picture.
 */
#include "camera/cameracap.h"

#include "camera/cameracapimage.h"
#include "camera/fakecapturebackend.h"
#include "camera/v4l2capturebackend.h"
#include "foundation/appstate.h"
#include "foundation/laserevent.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QStackedWidget>
#include <QThread>

#include <cmath>

CaptureSink::~CaptureSink() = default;
CaptureBackend::~CaptureBackend() = default;

namespace {

void CamLog(const QString& text)
{
    // Without noquote() QDebug would put the text in quotes and escape special characters.
    qDebug().noquote() << text;
}

// The start of a camera id decides its kind: OpenCamera tests these two prefixes before it turns
// to the back-end or the system cameras. What follows the UDP prefix is the camera's host.
const QString kUdpPrefix = QStringLiteral("KXUDP:");
const QString kHttpPrefix = QStringLiteral("KXHTTP:");

// The largest number of pixels a live picture format may have.
constexpr qint64 kMaxStreamArea = 2304000;

// Returns the page itself or the first widget below it, at any depth, that inherits `className`. A
// missing display or page gives null, so callers may pass a display_ that has been cleared.
QWidget* PageChild(QStackedWidget* display, int page, const char* className)
{
    if (!display || display->count() <= page)
        return nullptr;
    QWidget* w = display->widget(page);
    if (w->inherits(className))
        return w;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (child->inherits(className))
            return child;
    }
    return nullptr;
}

} // namespace

CameraCap::CameraCap() : systemCameras_(SystemCameraProvider::QtMultimedia()), netConfig_(CameraNetConfig::FromEnvironment())
{
    // Needed for these types to travel in queued signals, which store their arguments by type
    // name.
    qRegisterMetaType<KXCamInfo>("KXCamInfo");
    qRegisterMetaType<QCameraImageCapture::Error>("QCameraImageCapture::Error");
}

CameraCap::~CameraCap()
{
    // The back-end's threads end before this object does, so nothing they
    // queued can reach it afterwards.
    systemCamera_.reset();
    if (backend_) {
        // The device closes before Deinit, and both come before the back-end object is destroyed.
        if (deviceOpen_)
            backend_->CloseDevice();
        if (libraryHandle_)
            backend_->Deinit();
    }
    backend_.reset();
}

void CameraCap::SetBackend(std::unique_ptr<CaptureBackend> backend)
{
    // The old back-end is shut down while backend_ still points to it. The new one is not loaded
    // here; Initialize does that. After a null pointer, LoadCameraLibrary makes its own choice
    // again.
    ReleaseCameraLibrary();
    deviceOpen_ = false;
    backend_ = std::move(backend);
    backendSetByCaller_ = backend_ != nullptr;
}

void CameraCap::SetSystemCameraProvider(SystemCameraProvider provider)
{
    systemCameras_ = std::move(provider);
}

// ---- start and end -----------------------------------------------------

bool CameraCap::LoadCameraLibrary()
{
    // An existing back-end is kept and only loaded again. Otherwise the environment variable
    // chooses: "fake:pictures" reads from the folder "pictures", since mid(5) drops "fake:", and
    // any other value or none gives V4L2.
    if (!backend_) {
        const QString choice = qEnvironmentVariable("KX_CAMERA_BACKEND");
        if (choice.startsWith(QLatin1String("fake:")))
            backend_ = FakeCaptureBackend::FromFolder(choice.mid(5));
        else
            backend_ = std::make_unique<V4l2CaptureBackend>();
    }
    libraryLoaded_ = backend_->Load();
    return libraryLoaded_;
}

void CameraCap::ReleaseCameraLibrary()
{
    // Undoes Init and OpenDevice in reverse order. The back-end object itself stays, so
    // LoadCameraLibrary can load it again.
    if (libraryLoaded_ && libraryHandle_ && backend_) {
        if (deviceOpen_)
            backend_->CloseDevice();
        deviceOpen_ = false;
        backend_->Deinit();
        libraryHandle_ = false;
    }
    libraryLoaded_ = false;
}

void CameraCap::Initialize(QWidget* mainWindow)
{
    Q_UNUSED(mainWindow);
    if (useCaptureLibrary_ && !LoadCameraLibrary())
        CamLog(QStringLiteral("LoadCameraLibrary() failed"));
    // Init hands this object over as the receiver of OnCaptureEvent and OnPhoto. The handle test
    // keeps a second Initialize from doing so twice. A failure here does not end the start:
    // discovery still runs.
    if (libraryLoaded_ && !libraryHandle_) {
        libraryHandle_ = backend_->Init(this);
        CamLog(QStringLiteral("CAP_Init: %1").arg(libraryHandle_ ? QStringLiteral("true") : QStringLiteral("false")));
    }
    ConnectSleepSignal();
    StartDiscovery();
}

void CameraCap::Shutdown()
{
    ReleaseCameraLibrary();
    ShutdownNetwork();
    discoveryTimer_.stop();
    thumbnailTimer_.stop();
    previewRunning_ = false;
    photoTimer_.stop();
    // The display is not owned. With the pointer cleared, ShowOnLabel finds no label and draws
    // nothing.
    display_ = nullptr;
}

void CameraCap::SetUseCaptureLibrary(bool use)
{
    // A real change closes the device and gives the handle back, though the library stays loaded.
    // To use it again after that, Initialize has to run Init once more.
    if (use != useCaptureLibrary_ && libraryLoaded_ && libraryHandle_) {
        if (deviceOpen_)
            backend_->CloseDevice();
        deviceOpen_ = false;
        backend_->Deinit();
        libraryHandle_ = false;
    }
    useCaptureLibrary_ = use;
}

// ---- the camera list and opening ---------------------------------------

int CameraCap::ListCameras()
{
    // The list is rebuilt from nothing, so an index taken from an earlier list may now mean
    // another camera. Ids are the steadier way to name one, see OpenCameraById.
    cameras_.clear();
    if (libraryLoaded_ && useCaptureLibrary_ && libraryHandle_) {
        for (const CaptureDeviceInfo& device : backend_->Devices())
            cameras_.push_back({device.name, device.identifier, device.key});
    } else if (systemCameras_.list) {
        for (const SystemCameraProvider::Entry& entry : systemCameras_.list())
            cameras_.push_back({entry.description, entry.deviceName, entry.deviceName});
    }
    // mid(6) cuts off as many characters as kUdpPrefix has, so the name shows only the address.
    for (const QString& id : discovered_)
        cameras_.push_back({QStringLiteral("KX IP Camera @ ") + id.mid(6), id, id});
    AddFixedAddressCamera();
    return int(cameras_.size());
}

bool CameraCap::OpenCameraById(const QString& id, QStackedWidget* display)
{
    // Searches the list as ListCameras last built it. When the id is not there, a camera that is
    // already open stays open, because Stop is only called from OpenCamera.
    for (size_t i = 0; i < cameras_.size(); ++i) {
        if (cameras_[i].id == id)
            return OpenCamera(int(i), display);
    }
    SetProblem(tr("The camera is not connected"));
    return false;
}

bool CameraCap::DeviceOpen() const
{
    return useCaptureLibrary_ && libraryLoaded_ && deviceOpen_;
}

bool CameraCap::OpenCamera(int index, QStackedWidget* display)
{
    // A second open of a busy device fails, so what is open closes first.
    if (!currentId_.isEmpty() || deviceOpen_ || systemCamera_)
        Stop();
    // What was learned about the previous camera is forgotten, so the first unreadable picture of
    // the new one is reported again and dropped pictures are counted from zero.
    captureWidth_ = 0;
    captureHeight_ = 0;
    currentId_.clear();
    backendError_.clear();
    pictureSeen_ = false;
    picturesRefused_ = false;
    droppedReason_.clear();
    droppedPictures_ = 0;
    SetProblem(QString());
    if (index < 0 || index >= int(cameras_.size())) {
        SetProblem(tr("The camera is not connected"));
        return false;
    }
    // A copy, so it stays valid if the list is rebuilt while OpenLibraryDevice processes events.
    const KXCamInfo info = cameras_[size_t(index)];
    currentId_ = info.id;

    if (info.id.startsWith(kUdpPrefix)) {
        CamLog(QStringLiteral("Select KXUDP Camera"));
        // A filled base address marks the network camera for SetResolution, Capture and IsActive.
        networkBaseAddress_ = QStringLiteral("http://%1:%2").arg(info.id.mid(kUdpPrefix.size()).trimmed()).arg(netConfig_.cameraPort);
        SelectNetworkFormat();
        display_ = display;
        if (display_)
            display_->setCurrentIndex(1);
        emit readyForCapture(true);
        return true;
    }
    if (info.id.startsWith(kHttpPrefix)) {
        CamLog(QStringLiteral("Select KXHTTP Camera"));
        // The size is fixed here and not asked from the camera. Unlike the UDP branch, this one
        // does not announce readiness yet; SetResolution does so when polling starts.
        captureWidth_ = 4032;
        captureHeight_ = 3024;
        display_ = display;
        if (display_)
            display_->setCurrentIndex(1);
        return true;
    }
    // With the library in use, a device that fails to open is not tried as a system camera.
    if (useCaptureLibrary_ && libraryLoaded_)
        return OpenLibraryDevice(info, display);

    // A provider without an open function ends like one that could not open the camera.
    systemCamera_ = systemCameras_.open ? systemCameras_.open(info.id.toLatin1()) : nullptr;
    if (!systemCamera_) {
        currentId_.clear();
        SetProblem(tr("The camera cannot be opened"));
        return false;
    }
    SystemCamera* camera = systemCamera_.get();
    if (display) {
        // Page 0 holds the viewfinder a system camera draws into; page 1 holds the label on which
        // ShowOnLabel puts pictures.
        display->setCurrentIndex(0);
        if (QWidget* viewfinder = PageChild(display, 0, "QCameraViewfinder"))
            camera->SetViewfinder(viewfinder);
    }
    // These connections end by themselves when systemCamera_ is reset, because Qt drops them with
    // the sender.
    connect(camera, &SystemCamera::readyForCaptureChanged, this, &CameraCap::slot_readyForCapture);
    connect(camera, &SystemCamera::imageCaptured, this, &CameraCap::slot_processCapturedImage);
    connect(camera, &SystemCamera::imageSaved, this, &CameraCap::slot_imageSaved);
    connect(camera, &SystemCamera::error, this, &CameraCap::slot_displayCaptureError);
    connect(camera, &SystemCamera::loaded, this, [this] {
        // Acts only if SetResolution came before the camera was loaded. The flag is cleared first,
        // so a later `loaded` does not choose again.
        if (systemResolutionPending_) {
            systemResolutionPending_ = false;
            ChooseSystemResolution();
        }
    });
    display_ = display;
    return true;
}

bool CameraCap::OpenLibraryDevice(const KXCamInfo& info, QStackedWidget* display)
{
    CamLog(QStringLiteral("Select CapLib Camera"));
    // Raised before the device opens, so reports still queued from an earlier device no longer
    // match.
    ++deviceGeneration_;
    if (!libraryHandle_ || !backend_->OpenDevice(info.backendKey)) {
        deviceOpen_ = false;
        currentId_.clear();
        // An error the back-end reports on this thread during OpenDevice has already been stored
        // by OnCaptureEvent, which makes the reason available here.
        SetProblem(backendError_.isEmpty() ? tr("The camera cannot be opened")
                                           : tr("The camera cannot be opened: %1").arg(backendError_));
        return false;
    }
    deviceOpen_ = true;
    SelectCaptureFormat();
    // The live picture arrives as frames and is shown on the label page.
    display_ = display;
    if (display_)
        display_->setCurrentIndex(1);
    // Runs whatever is waiting in the event queue, so other handlers may act before this returns.
    QCoreApplication::processEvents();
    return true;
}

void CameraCap::SelectCaptureFormat()
{
    if (!DeviceOpen())
        return;
    const std::vector<CaptureFormat> formats = backend_->Formats();
    const CaptureFormat* largest = nullptr;
    for (const CaptureFormat& f : formats) {
        if (f.width > 0 && f.height > 0 && (!largest || qint64(f.width) * f.height > qint64(largest->width) * largest->height))
            largest = &f;
    }
    // The format with the most pixels stands for the sensor's shape. 4032 x 3024 gives 1.33 and so
    // 4:3, 1920 x 1080 gives 1.78 and so 16:9. Without a usable format the ratio of 1.0 is nearer
    // to 4:3.
    const double ratio = largest ? double(largest->width) / largest->height : 1.0;
    const double aspect = std::fabs(ratio - 16.0 / 9.0) > std::fabs(ratio - 4.0 / 3.0) ? 4.0 / 3.0 : 16.0 / 9.0;
    if (AppState::DebugLogging) {
        CamLog(QStringLiteral("Camera sensor aspect ratio: %1").arg(aspect));
        CamLog(QStringLiteral("Formats available:"));
        for (size_t i = 0; i < formats.size(); ++i)
            CamLog(QStringLiteral("  %1:%2x%3@%4fps").arg(i).arg(formats[i].width).arg(formats[i].height).arg(formats[i].frameRate));
    }
    int stream = -1;
    int photo = -1;
    auto area = [&](int i) { return qint64(formats[size_t(i)].width) * formats[size_t(i)].height; };
    for (int i = 0; i < int(formats.size()); ++i) {
        const CaptureFormat& f = formats[size_t(i)];
        // The two shapes are 0.44 apart, so a tolerance of 0.25 never lets a true 16:9 format pass
        // as 4:3 or the reverse. The size test comes first and keeps a zero height out of the
        // division.
        if (f.width <= 0 || f.height <= 0 || std::fabs(double(f.width) / f.height - aspect) >= 0.25)
            continue;
        // The live picture takes the largest format within the limit, the photo the largest of all
        // in this shape. 1920 x 1200 is exactly 2304000 and still fits; 2592 x 1944 can only be
        // the photo. Of equal sizes the first wins.
        if (area(i) <= kMaxStreamArea && (stream < 0 || area(i) > area(stream)))
            stream = i;
        if (photo < 0 || area(i) > area(photo))
            photo = i;
    }
    // Every format that can be the stream also passes the photo test, so `photo` is valid whenever
    // `stream` is.
    if (stream >= 0) {
        const CaptureFormat& s = formats[size_t(stream)];
        const CaptureFormat& p = formats[size_t(photo)];
        CamLog(QStringLiteral("Format: %1 %2x%3@%4fps").arg(stream).arg(s.width).arg(s.height).arg(s.frameRate));
        CamLog(QStringLiteral("Photo: %1x%2").arg(p.width).arg(p.height));
        backend_->UseFormat(stream);
        backend_->SetPhotoResolution(p.width, p.height);
        // GetResolution reports the size of the photos, not that of the live picture.
        captureWidth_ = p.width;
        captureHeight_ = p.height;
    } else {
        SetProblem(tr("The camera's picture formats were refused: none has a usable size"));
    }
    // Kept as a copy that GetControlRange answers from and SetControl updates.
    controls_ = backend_->Controls();
}

// ---- delivery ----------------------------------------------------------

bool CameraCap::SetResolution()
{
    // Besides settling the size, this starts the picture of whichever source is open. The sources
    // are tested in a fixed order, and with none open the result is false.
    if (DeviceOpen()) {
        // Cleared so that only an error raised by this StartPreview is quoted below.
        backendError_.clear();
        const bool started = backend_->StartPreview();
        // A refusal already said (no usable format) is the better reason.
        if (!started && problem_.isEmpty())
            SetProblem(backendError_.isEmpty() ? tr("The camera did not start its picture")
                                               : tr("The camera did not start its picture: %1").arg(backendError_));
        QCoreApplication::processEvents();
        return started;
    }
    if (systemCamera_) {
        systemCamera_->Start();
        // The still resolutions are known once the camera is loaded.
        if (systemCamera_->IsLoaded())
            ChooseSystemResolution();
        else
            systemResolutionPending_ = true;
        return true;
    }
    if (!networkBaseAddress_.isEmpty()) {
        StartNetworkPreview();
        return true;
    }
    if (currentId_.startsWith(kHttpPrefix)) {
        StartPhotoPolling();
        emit readyForCapture(true);
        return true;
    }
    return false;
}

void CameraCap::ChooseSystemResolution()
{
    if (!systemCamera_)
        return;
    QSize best;
    for (const QSize& size : systemCamera_->SupportedResolutions()) {
        CamLog(QStringLiteral("res: %1 x %2").arg(size.width()).arg(size.height()));
        // Compared by area in 64 bits, so large sizes cannot overflow; the first of equal areas is
        // kept.
        if (!best.isValid() || qint64(size.width()) * size.height() > qint64(best.width()) * best.height())
            best = size;
    }
    if (best.isValid() && qint64(best.width()) * best.height() >= 1) {
        const QSize current = systemCamera_->EncodingResolution();
        CamLog(QStringLiteral("default: %1 x %2").arg(current.width()).arg(current.height()));
        if (best != current) {
            CamLog(QStringLiteral("Setting res: %1 x %2").arg(best.width()).arg(best.height()));
            systemCamera_->SetEncodingResolution(best);
        }
    }
    // Read back from the camera instead of taken from `best`, so GetResolution reports what the
    // camera says it uses.
    const QSize size = systemCamera_->EncodingResolution();
    captureWidth_ = size.width();
    captureHeight_ = size.height();
}

bool CameraCap::Capture(bool logPhotoSize)
{
    logPhotoSize_ = logPhotoSize;
    // The picture does not come back from this call: the back-end delivers it through OnPhoto, and
    // HandlePhoto emits it.
    if (DeviceOpen() && libraryHandle_)
        return backend_->TakePhoto();
    if (systemCamera_) {
        // A negative id means that no capture was started, so no imageCaptured is to be expected.
        if (systemCamera_->Capture() < 0) {
            emit displayCaptureError(tr("No temporary folder for the captured image"));
            return false;
        }
        return true;
    }
    if (!networkBaseAddress_.isEmpty()) {
        DownloadNetworkStill();
        return true;
    }
    if (currentId_.startsWith(kHttpPrefix)) {
        // No new picture is fetched; the last polled one is sent at once. The width test leaves
        // out a null image, whose width is 0.
        if (latestImage_.width() > 1)
            emit processCapturedImage(nextImageId_++, latestImage_);
        return false;
    }
    return false;
}

bool CameraCap::Stop()
{
    // Must run while currentId_ and display_ are still set, since both are cleared further down.
    if (currentId_.startsWith(kHttpPrefix) && previewRunning_) {
        photoTimer_.stop();
        if (auto* label = qobject_cast<QLabel*>(PageChild(display_, 1, "QLabel")))
            label->setPixmap(QPixmap());
        previewRunning_ = false;
    }
    if (photoPollingConnected_) {
        photoTimer_.stop();
        // Without this, ticks of the timer and signals of net_ would still reach this object after
        // the camera was closed.
        disconnect(&photoTimer_, nullptr, this, nullptr);
        if (net_)
            disconnect(net_, nullptr, this, nullptr);
        photoPollingConnected_ = false;
    }
    display_ = nullptr;
    systemResolutionPending_ = false;
    systemCamera_.reset();
    if (libraryLoaded_ && deviceOpen_) {
        // The preview stops before the device closes, and events already waiting are handled while
        // the device still counts as open.
        if (useCaptureLibrary_ && backend_->IsPreviewing()) {
            backend_->StopPreview();
            QCoreApplication::processEvents();
        }
        backend_->CloseDevice();
        deviceOpen_ = false;
        // Reports queued under the old number are now stale: a DeviceLost sent as generation 3 is
        // ignored once the counter is at 4.
        ++deviceGeneration_;
        QCoreApplication::processEvents();
    }
    StopNetwork();
    currentId_.clear();
    return true;
}

bool CameraCap::IsActive()
{
    // The answer depends on the source: a device and a system camera are asked, a UDP camera
    // counts while its preview runs, and an HTTP camera counts as soon as it is selected.
    if (DeviceOpen())
        return backend_->IsPreviewing();
    if (!networkBaseAddress_.isEmpty() && previewRunning_)
        return true;
    if (systemCamera_)
        return systemCamera_->IsActive();
    return currentId_.startsWith(kHttpPrefix);
}

bool CameraCap::GetResolution(int& width, int& height) const
{
    // Both sizes are zero until a format is settled, and stay so when SelectCaptureFormat finds
    // none. Stop does not clear them; the next OpenCamera does.
    if (captureWidth_ < 1 || captureHeight_ < 1) {
        width = 0;
        height = 0;
        return false;
    }
    width = captureWidth_;
    height = captureHeight_;
    return true;
}

// ---- controls ----------------------------------------------------------

bool CameraCap::GetControlRange(int record, int& minimum, int& maximum, int& value, bool& manual) const
{
    if (!useCaptureLibrary_ || !libraryLoaded_ || !libraryHandle_ || !deviceOpen_)
        return false;
    // Reads the stored record and does not ask the device. `record` must be a valid index, as it
    // is not checked here.
    const CaptureControl& c = controls_[size_t(record)];
    // An id of -1 marks a control the device does not have; the output arguments then keep their
    // old values.
    if (c.id == -1)
        return false;
    minimum = c.minimum;
    maximum = c.maximum;
    value = c.value;
    // Mode 2 is manual; SetControl writes 1 for the other case.
    manual = c.mode == 2;
    return true;
}

bool CameraCap::GetBrightnessRange(int& minimum, int& maximum, int& value, bool& manual) const
{
    return GetControlRange(kBrightnessControl, minimum, maximum, value, manual);
}

bool CameraCap::GetExposureRange(int& minimum, int& maximum, int& value, bool& manual) const
{
    return GetControlRange(kExposureControl, minimum, maximum, value, manual);
}

bool CameraCap::SetControl(int record, int value, bool manual, const char* what)
{
    if (!useCaptureLibrary_ || !libraryLoaded_ || !libraryHandle_ || !deviceOpen_)
        return false;
    // Changes a copy, so a refusal by the back-end leaves the stored record as it was.
    CaptureControl copy = controls_[size_t(record)];
    copy.value = value;
    copy.mode = manual ? 2 : 1;
    if (!backend_->SetControl(record, copy, value))
        return false;
    // Both records keep what was set, so a later range query shows it.
    controls_[size_t(record)] = copy;
    CamLog(QStringLiteral("Set %1 succeeded - min: %2 max: %3").arg(QLatin1String(what)).arg(copy.minimum).arg(copy.maximum));
    return true;
}

bool CameraCap::SetBrightness(int value, bool manual)
{
    return SetControl(kBrightnessControl, value, manual, "Brightness");
}

bool CameraCap::SetExposure(int value, bool manual)
{
    return SetControl(kExposureControl, value, manual, "Exposure");
}

// ---- power -------------------------------------------------------------

void CameraCap::ConnectSleepSignal()
{
    // Connecting twice would run the slot twice for each signal. If the bus is not there the flag
    // stays false, and a later Initialize tries again.
    if (sleepSignalConnected_)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    sleepSignalConnected_ = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                        this, SLOT(slot_prepareForSleep(bool)));
}

void CameraCap::slot_prepareForSleep(bool start)
{
    // The signal comes twice, with true before the sleep and with false after it. Only the second
    // counts here.
    if (!start)
        HandlePowerMessage(kPowerResume, 0);
}

void CameraCap::HandlePowerMessage(quintptr wParam, qintptr lParam)
{
    Q_UNUSED(lParam);
    if (!libraryLoaded_ || !libraryHandle_)
        return;
    // The restart goes through the event loop 10 ms later, not from inside this call. As the timer
    // is bound to this object, it does not fire once the object is gone.
    if (wParam == kPowerResume && backend_->HandleWake())
        QTimer::singleShot(10, this, &CameraCap::slot_wakePreview);
}

void CameraCap::slot_wakePreview()
{
    // Starts whatever source is open by then; if none is, SetResolution just returns false.
    SetResolution();
}

// ---- what the back-end reports -----------------------------------------

void CameraCap::OnCaptureEvent(int type, const QString& message)
{
    // Any thread: the frame waits in the back-end and is fetched on the UI
    // thread; everything else is handed over as it is.
    if (type == CaptureEvent::Frame) {
        // Only the first frame since the last notice posts an event. Five frames that arrive while
        // the UI thread is busy thus leave one event in the queue, not five.
        if (!frameNoticePending_.exchange(true))
            PostLaserEvent(this, LaserEventId::CameraFrame, nullptr);
        return;
    }
    // An error while this thread opens or starts the device is the reason
    // that call fails with: kept now, before the call returns.
    if (type == CaptureEvent::Error && QThread::currentThread() == thread()) {
        CamLog(message);
        backendError_ = message;
        return;
    }
    // Read now, on the reporting thread, so the report carries the generation it arose in and not
    // the one current when it is handled.
    const int generation = deviceGeneration_.load();
    QMetaObject::invokeMethod(
        this, [this, type, message, generation] { HandleBackendEvent(type, message, generation); }, Qt::QueuedConnection);
}

void CameraCap::OnPhoto(const CaptureFrame& photo)
{
    // The lambda holds its own copy of the frame, so decoding can wait for this object's thread.
    QMetaObject::invokeMethod(this, [this, photo] { HandlePhoto(photo); }, Qt::QueuedConnection);
}

void CameraCap::HandleBackendEvent(int type, const QString& message, int generation)
{
    switch (type) {
    case CaptureEvent::Ready:
        emit readyForCapture(true);
        break;
    case CaptureEvent::Busy:
        emit readyForCapture(false);
        break;
    case CaptureEvent::Message:
        // Dropped frames can come in great numbers and go through the limiter in
        // LogDroppedPicture. Two other kinds of message are left out of the log altogether.
        if (message.startsWith(QLatin1String("Camera frame dropped")))
            LogDroppedPicture(message, message);
        else if (!message.startsWith(QLatin1String("enumControls")) && !message.startsWith(QLatin1String("No preview index")))
            CamLog(message);
        break;
    case CaptureEvent::Error:
        CamLog(message);
        // The error is logged in any case, but becomes the camera's problem only if the device
        // that raised it is still open.
        if (generation == deviceGeneration_.load() && deviceOpen_)
            SetProblem(message);
        break;
    case CaptureEvent::DeviceLost:
        // A loss reported by a device that was closed since is old news.
        if (generation != deviceGeneration_.load() || !deviceOpen_)
            break;
        emit readyForCapture(false);
        backend_->CloseDevice();
        // The generation stays the same here, so this flag is what makes a second loss report from
        // the same device do nothing.
        deviceOpen_ = false;
        break;
    default:
        break;
    }
}

void CameraCap::HandlePhoto(const CaptureFrame& photo)
{
    QString error;
    const QImage image = DecodeCaptureFrame(photo, &error);
    if (image.isNull()) {
        CamLog(QStringLiteral("Failed to load image sample from sample buffer"));
        PictureRefused(error);
    } else {
        PictureShown();
        if (logPhotoSize_)
            CamLog(QStringLiteral("Cap: %1x%2").arg(image.width()).arg(image.height()));
    }
    // Emitted for a failed decode too, with a null image. Receivers must test isNull() before they
    // use it.
    emit processCapturedImage(nextImageId_++, image);
}

bool CameraCap::event(QEvent* event)
{
    if (event->type() == QEvent::Type(LaserEventId::CameraFrame)) {
        // Cleared before the frame is taken, so a frame that arrives while
        // this one is drawn gets its own notice.
        frameNoticePending_.store(false);
        // The notice may have been posted before the device closed, so the state is tested again
        // here.
        if (libraryLoaded_ && libraryHandle_ && deviceOpen_) {
            const CaptureFrame frame = backend_->TakeLiveFrame();
            // Empty data means there is no frame to draw, which is not counted as a dropped
            // picture.
            if (!frame.data.isEmpty()) {
                QString error;
                const QImage image = DecodeCaptureFrame(frame, &error);
                if (image.isNull()) {
                    LogDroppedPicture(QStringLiteral("Camera frame dropped: %1").arg(error), error);
                    PictureRefused(error);
                } else {
                    PictureShown();
                    ShowOnLabel(image);
                    emit liveFrame(image);
                }
            }
        }
        return true;
    }
    return QObject::event(event);
}

QString CameraCap::WhyNoPicture(const CameraCap* cap, bool cameraChosen)
{
    // No list outranks the rest. With cameras listed but none chosen the answer is empty, as it is
    // when the chosen camera has no problem.
    if (!cap || cap->cameras_.empty())
        return tr("No camera found");
    return cameraChosen ? cap->problem_ : QString();
}

void CameraCap::SetProblem(const QString& text)
{
    // PictureShown calls this for each good frame, so an unchanged text must neither log nor emit
    // again.
    if (text == problem_)
        return;
    problem_ = text;
    if (!text.isEmpty())
        CamLog(QStringLiteral("Camera problem: %1").arg(text));
    emit cameraProblem(text);
}

void CameraCap::LogDroppedPicture(const QString& line, const QString& reason)
{
    ++droppedPictures_;
    // A new reason is logged at once, a repeated one only when the total reaches a multiple of
    // 1000. 2500 drops in a row for one reason give three lines, at 1, 1000 and 2000.
    if (reason != droppedReason_) {
        droppedReason_ = reason;
        CamLog(line);
    } else if (droppedPictures_ % 1000 == 0) {
        CamLog(QStringLiteral("%1 (%2 pictures dropped since the camera opened)").arg(line).arg(droppedPictures_));
    }
}

void CameraCap::PictureShown()
{
    // A picture shows: whatever was said against the camera is past.
    pictureSeen_ = true;
    picturesRefused_ = false;
    SetProblem(QString());
}

void CameraCap::PictureRefused(const QString& reason)
{
    // A camera that delivered readable pictures and drops one now and then
    // is working; one whose pictures were never readable is not.
    if (pictureSeen_ || picturesRefused_)
        return;
    // Keeps the report to one until a picture shows or a camera is opened anew.
    picturesRefused_ = true;
    SetProblem(tr("The camera's pictures were refused: %1").arg(reason));
}

void CameraCap::ShowOnLabel(const QImage& image)
{
    auto* label = qobject_cast<QLabel*>(PageChild(display_, 1, "QLabel"));
    if (!label)
        return;
    // A label that has no size yet gets the picture at its own size. Otherwise the shape is kept:
    // 1920 x 1080 in a room of 800 x 600 becomes 800 x 450.
    const QSize room = label->size().isEmpty() ? image.size() : label->size();
    label->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- re-emitting slots -------------------------------------------------

void CameraCap::slot_readyForCapture(bool ready)
{
    // Passed on as this object's own signal, so listeners stay connected when the system camera
    // behind it is replaced.
    emit readyForCapture(ready);
}

void CameraCap::slot_processCapturedImage(int id, QImage image)
{
    emit processCapturedImage(id, image);
}

void CameraCap::slot_imageSaved(int id, QString fileName)
{
    // Slots connected directly run before the file is removed and can still read it; a queued one
    // finds it gone.
    emit imageSaved(id, fileName);
    // Stills go to a temporary folder of ours; the picture travelled in the
    // signal, so the file is not kept.
    QFile::remove(fileName);
}

void CameraCap::slot_displayCaptureError(int id, QCameraImageCapture::Error error, QString errorString)
{
    Q_UNUSED(id);
    Q_UNUSED(error);
    // Only the text is passed on, in the same signal Capture uses for its own failure.
    emit displayCaptureError(errorString);
}
