/*
 * Wraps Qt Multimedia's camera and still capture behind the SystemCamera interface.
 * SystemCameraProvider::QtMultimedia supplies two functions, one listing the cameras and one
 * opening a camera by its device name. The adapter forwards Qt's signals as its own, and stills go
 * to numbered files in a temporary folder that lives as long as the adapter.
 */
#include "camera/cameracapsystem.h"

#include <QCamera>
#include <QCameraInfo>
#include <QCameraViewfinder>
#include <QDir>
#include <QTemporaryDir>

SystemCamera::~SystemCamera() = default;

namespace {

// Qt Multimedia's camera with its still capture. Stills are written into a
// temporary folder of our own, never the user's pictures folder; the service
// deletes each file once it was announced.
class QtSystemCamera : public SystemCamera
{
public:
    explicit QtSystemCamera(const QByteArray& deviceName)
        : camera_(new QCamera(deviceName, this)), capture_(new QCameraImageCapture(camera_, this))
    {
        camera_->setCaptureMode(QCamera::CaptureStillImage);
        capture_->setCaptureDestination(QCameraImageCapture::CaptureToFile);
        // One start can emit loaded() twice, once for LoadedStatus and again for ActiveStatus, so
        // a receiver must cope with repeats.
        connect(camera_, &QCamera::statusChanged, this, [this](QCamera::Status status) {
            if (status == QCamera::LoadedStatus || status == QCamera::ActiveStatus)
                emit loaded();
        });
        connect(capture_, &QCameraImageCapture::readyForCaptureChanged, this, &SystemCamera::readyForCaptureChanged);
        connect(capture_, &QCameraImageCapture::imageCaptured, this, &SystemCamera::imageCaptured);
        connect(capture_, &QCameraImageCapture::imageSaved, this, &SystemCamera::imageSaved);
        connect(capture_, QOverload<int, QCameraImageCapture::Error, const QString&>::of(&QCameraImageCapture::error),
                this, &SystemCamera::error);
    }
    ~QtSystemCamera() override
    {
        // The capture object was built on the camera, so it goes first. Left to QObject, the
        // children would be deleted in creation order, camera first.
        delete capture_;
        delete camera_;
    }

    bool IsLoaded() const override
    {
        const QCamera::Status s = camera_->status();
        return s == QCamera::LoadedStatus || s == QCamera::StartingStatus || s == QCamera::ActiveStatus;
    }
    bool IsActive() const override { return camera_->state() == QCamera::ActiveState; }
    QList<QSize> SupportedResolutions() const override { return capture_->supportedResolutions(); }
    QSize EncodingResolution() const override { return capture_->encodingSettings().resolution(); }
    void SetEncodingResolution(const QSize& size) override
    {
        // Changes a copy of the current settings, so that codec and quality stay as they were.
        QImageEncoderSettings settings = capture_->encodingSettings();
        settings.setResolution(size);
        capture_->setEncodingSettings(settings);
    }
    void SetViewfinder(QWidget* viewfinder) override
    {
        if (auto* vf = qobject_cast<QCameraViewfinder*>(viewfinder))
            camera_->setViewfinder(vf);
    }
    void Start() override { camera_->start(); }
    int Capture() override
    {
        if (!folder_.isValid())
            return -1;
        // The counter rises with each request, giving capture_1.jpg, capture_2.jpg and so on, so a
        // new still does not overwrite one that is yet to be read.
        return capture_->capture(QDir(folder_.path()).filePath(QStringLiteral("capture_%1.jpg").arg(++count_)));
    }

private:
    // Declared before capture_ because members are initialised in this order and capture_ is
    // constructed from camera_.
    QCamera* camera_;
    QCameraImageCapture* capture_;
    QTemporaryDir folder_;
    int count_ = 0;
};

} // namespace

SystemCameraProvider SystemCameraProvider::QtMultimedia()
{
    SystemCameraProvider provider;
    provider.list = [] {
        std::vector<Entry> entries;
        for (const QCameraInfo& info : QCameraInfo::availableCameras())
            entries.push_back({info.description(), info.deviceName()});
        return entries;
    };
    provider.open = [](const QByteArray& deviceName) -> std::unique_ptr<SystemCamera> {
        return std::make_unique<QtSystemCamera>(deviceName);
    };
    return provider;
}
