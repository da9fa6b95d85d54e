#pragma once

#include "camera/capturebackend.h"
#include "camera/cameracapsystem.h"
#include "camera/cameranetconfig.h"

#include <QCameraImageCapture>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QStackedWidget;
class QUdpSocket;
class QWidget;

// One entry of the camera list: what the user reads and what opens it. The
// back-end key is the capture back-end's own name for the device, so that a
// device left out of the list never makes another one open in its place.
struct KXCamInfo
{
    QString name;
    QString id;
    QString backendKey;
};
Q_DECLARE_METATYPE(KXCamInfo)

// The application's one camera capture object, used on the UI thread only.
// It lists the cameras, opens one at a time on a display widget lent by the
// caller (page 0 a QCameraViewfinder, page 1 a QLabel), starts its live
// picture and delivers still images through processCapturedImage.
//
// Identifiers beginning "KXUDP:" are network cameras and "KXHTTP:" the
// fixed-address camera; any other is a capture back-end device while the
// back-end is in use and loaded, else a system camera.
class CameraCap : public QObject, private CaptureSink
{
    Q_OBJECT

public:
    CameraCap();
    ~CameraCap() override;

    // The capture back-end Initialize loads. Without one set, Initialize takes
    // the one KX_CAMERA_BACKEND names ("fake:<folder of pictures>"), else the
    // Linux video devices.
    void SetBackend(std::unique_ptr<CaptureBackend> backend);
    CaptureBackend* Backend() const { return backend_.get(); }
    void SetSystemCameraProvider(SystemCameraProvider provider);
    // Addresses, ports and limits of the network cameras; takes effect at
    // the next Initialize.
    void SetNetConfig(const CameraNetConfig& config) { netConfig_ = config; }
    const CameraNetConfig& NetConfig() const { return netConfig_; }
    // Identifiers ("KXUDP:" and the sender's address) in order of discovery.
    const QStringList& DiscoveredCameras() const { return discovered_; }

    void Initialize(QWidget* mainWindow);
    void Shutdown();
    int ListCameras();
    const std::vector<KXCamInfo>& Cameras() const { return cameras_; }
    bool OpenCameraById(const QString& id, QStackedWidget* display);
    bool OpenCamera(int index, QStackedWidget* display);
    bool SetResolution();
    bool Capture(bool logPhotoSize);
    bool Stop();
    bool IsActive();
    bool GetResolution(int& width, int& height) const;
    QString CurrentId() const { return currentId_; }
    // Why the camera last opened cannot be used: it could not be opened or
    // started (with the device's reason), or its pictures cannot be read.
    // Empty while nothing is wrong; cleared by the next open.
    const QString& Problem() const { return problem_; }
    // What a wizard's camera page says: "No camera found" without a camera
    // in the list, else the chosen camera's Problem() (nothing when none is
    // chosen).
    static QString WhyNoPicture(const CameraCap* cap, bool cameraChosen);

    void SetUseCaptureLibrary(bool use);
    bool GetBrightnessRange(int& minimum, int& maximum, int& value, bool& manual) const;
    bool GetExposureRange(int& minimum, int& maximum, int& value, bool& manual) const;
    bool SetBrightness(int value, bool manual);
    bool SetExposure(int value, bool manual);
    // A power notification; the machine waking from sleep restarts the live
    // picture 10 ms later when the back-end asks for it.
    void HandlePowerMessage(quintptr wParam, qintptr lParam);
    bool IsLibraryLoaded() const { return libraryLoaded_; }
    bool HasLibraryHandle() const { return libraryHandle_; }
    int NextImageId() const { return nextImageId_; }

    // The power notification of a machine resuming from sleep.
    static constexpr quintptr kPowerResume = 0x12;

signals:
    void readyForCapture(bool ready);
    void processCapturedImage(int requestId, QImage img);
    void imageSaved(int id, QString filename);
    void displayCaptureError(QString errorString);
    // A live frame was shown on the display widget (for listeners that draw
    // it themselves).
    void liveFrame(QImage frame);
    // Problem() changed after the call that opened the camera returned (the
    // pictures that arrive cannot be read, the device failed later).
    void cameraProblem(QString text);

public slots:
    bool event(QEvent* event) override;
    void slot_readyForCapture(bool ready);
    void slot_processCapturedImage(int id, QImage image);
    void slot_imageSaved(int id, QString fileName);
    void slot_displayCaptureError(int id, QCameraImageCapture::Error error, QString errorString);
    void slot_wakePreview();

    // Network cameras.
    void slot_udp_timer();
    void slot_preview_timer();
    void downloadProgress(qint64 received, qint64 total);
    void thumb_downloadHttpReadyRead();
    void thumb_downloadError();
    void thumb_downloadFinished();
    void capture_downloadHttpReadyRead();
    void capture_downloadError();
    void capture_downloadFinished();
    void slot_http_timer();
    void httpReplyHandler(QNetworkReply* reply);

private slots:
    void slot_prepareForSleep(bool start);

private:
    void OnCaptureEvent(int type, const QString& message) override;
    void OnPhoto(const CaptureFrame& photo) override;
    void HandleBackendEvent(int type, const QString& message, int generation);
    void HandlePhoto(const CaptureFrame& photo);

    bool LoadCameraLibrary();
    void ReleaseCameraLibrary();
    bool DeviceOpen() const;
    bool OpenLibraryDevice(const KXCamInfo& info, QStackedWidget* display);
    void SelectCaptureFormat();
    void ChooseSystemResolution();
    bool GetControlRange(int record, int& minimum, int& maximum, int& value, bool& manual) const;
    bool SetControl(int record, int value, bool manual, const char* what);
    void ShowOnLabel(const QImage& image);
    void ConnectSleepSignal();

    // Network camera work that this object only dispatches to.
    void StartNetworkPreview();
    void DownloadNetworkStill();
    void StartPhotoPolling();
    void StartDiscovery();
    void StopNetwork();
    void ShutdownNetwork();
    void AddFixedAddressCamera();
    void SelectNetworkFormat();
    // The network access manager, made with the first request: its first
    // construction in a process loads the bearer plug-ins, which a start
    // without a network camera need not wait for. Null while the network
    // side is shut down.
    QNetworkAccessManager* Net();
    void DropReply(QNetworkReply*& reply);
    // Problem() is `text`; a change is announced through cameraProblem.
    void SetProblem(const QString& text);
    // A picture of the open camera was shown, or could not be read (the
    // decoder's reason): the first refusal before any picture is a problem.
    void PictureShown();
    void PictureRefused(const QString& reason);
    // A live picture that could not be read: logged for a reason not
    // logged last, else counted and logged every thousandth time (a camera
    // whose pictures are all refused would fill the log at its frame rate).
    void LogDroppedPicture(const QString& line, const QString& reason);

    bool libraryLoaded_ = false;
    int captureWidth_ = 400;
    int captureHeight_ = 300;
    int nextImageId_ = 1;
    QString currentId_;
    std::vector<KXCamInfo> cameras_;
    std::unique_ptr<SystemCamera> systemCamera_;
    bool systemResolutionPending_ = false;
    QPointer<QStackedWidget> display_;
    bool logPhotoSize_ = false;
    bool useCaptureLibrary_ = true;
    bool libraryHandle_ = false;
    std::unique_ptr<CaptureBackend> backend_;
    bool backendSetByCaller_ = false;
    bool deviceOpen_ = false;
    // Counts opens and closes of back-end devices; a loss reported for an
    // earlier device is ignored. Read on the back-end's threads.
    std::atomic<int> deviceGeneration_{0};
    // One frame notice waits in the event queue at a time: the back-end keeps
    // only its newest frame, and a UI thread slower than the camera would
    // otherwise fall ever further behind, with stills and device events
    // queued after the flood.
    std::atomic<bool> frameNoticePending_{false};
    CaptureControls controls_;
    SystemCameraProvider systemCameras_;
    QTimer photoTimer_;
    QImage latestImage_;
    bool previewRunning_ = false;
    QTimer discoveryTimer_;
    QTimer thumbnailTimer_;
    QString networkBaseAddress_;
    CameraNetConfig netConfig_;
    QNetworkAccessManager* net_ = nullptr;
    bool networkOn_ = false;  // between StartDiscovery and ShutdownNetwork
    std::vector<QUdpSocket*> discoverySockets_;
    QStringList discovered_;
    QNetworkReply* thumbReply_ = nullptr;
    QNetworkReply* stillReply_ = nullptr;
    QByteArray thumbBuffer_;
    QByteArray stillBuffer_;
    bool photoPollingConnected_ = false;
    bool sleepSignalConnected_ = false;
    QString problem_;
    // The back-end's last error text while it is opening or starting a
    // device on this thread; the reason a failed open or start names.
    QString backendError_;
    bool pictureSeen_ = false;
    bool picturesRefused_ = false;
    QString droppedReason_;
    int droppedPictures_ = 0;
};
