#pragma once

#include <QCameraImageCapture>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// A system camera (Qt Multimedia) as the capture service uses it: a thin
// adapter, so that the service's resolution choice can be driven without a
// camera. Signals come on the UI thread.
class SystemCamera : public QObject
{
    Q_OBJECT

public:
    ~SystemCamera() override;

    // Whether the camera reported that it is loaded; the still resolutions
    // are known only from then on.
    virtual bool IsLoaded() const = 0;
    virtual bool IsActive() const = 0;
    virtual QList<QSize> SupportedResolutions() const = 0;
    virtual QSize EncodingResolution() const = 0;
    virtual void SetEncodingResolution(const QSize& size) = 0;
    // Shows the live picture in this viewfinder (a QCameraViewfinder).
    virtual void SetViewfinder(QWidget* viewfinder) = 0;
    virtual void Start() = 0;
    // Asks for one still; its request id, or -1 when no still can be taken
    // (no temporary folder for it).
    virtual int Capture() = 0;

signals:
    void loaded();
    void readyForCaptureChanged(bool ready);
    void imageCaptured(int id, const QImage& image);
    void imageSaved(int id, const QString& fileName);
    void error(int id, QCameraImageCapture::Error error, const QString& errorString);
};

// The system cameras of the machine and how one is opened. The program uses
// Qt Multimedia's; tests put their own.
struct SystemCameraProvider
{
    struct Entry
    {
        QString description;
        QString deviceName;
    };
    std::function<std::vector<Entry>()> list;
    std::function<std::unique_ptr<SystemCamera>(const QByteArray& deviceName)> open;

    static SystemCameraProvider QtMultimedia();
};
