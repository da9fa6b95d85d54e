/*
 * Drives a QCamera by its status changes. start creates and loads it; when the loaded status
 * arrives, cameraStatusChanged fills the mode list and emits started, and the unloaded status
 * emits finished. stop only asks a loaded camera to unload, so its finished comes by the same
 * status path. The mode slots are empty.
 */
#include "camera/qt5visionworker.h"

#include <QCameraViewfinderSettings>
#include <QDebug>
#include <QMetaEnum>
#include <QThread>

Qt5VisionWorker::Qt5VisionWorker(const QByteArray& device, unsigned limit) : deviceName(device), frameLimit(limit) {}

Qt5VisionWorker::~Qt5VisionWorker() = default;

void Qt5VisionWorker::setMode(int) {}
void Qt5VisionWorker::startMode(int) {}
void Qt5VisionWorker::stopMode(int) {}

void Qt5VisionWorker::start()
{
    // Made here so that it lives on the worker's thread.
    camera = deviceName.isEmpty() ? std::make_unique<QCamera>() : std::make_unique<QCamera>(deviceName);
    connect(camera.get(), &QCamera::statusChanged, this, &Qt5VisionWorker::cameraStatusChanged);
    // Set before load, because the status change may arrive while load is still running.
    loading = true;
    camera->load();
    // A camera that cannot be had never reports loaded: it ends here.
    if (!camera->isAvailable())
        emit finished();
}

void Qt5VisionWorker::stop()
{
    // With nothing loaded, no change to the unloaded status would follow, so finished is emitted
    // here.
    if (!camera || camera->status() == QCamera::UnloadedStatus) {
        emit finished();
        return;
    }
    camera->unload();
}

void Qt5VisionWorker::frameChanged(const QVideoFrame&)
{
    if (frameCount < frameLimit)
        ++frameCount;
    else
        ++framesOverLimit;
}

void Qt5VisionWorker::cameraStatusChanged(QCamera::Status status)
{
    const QMetaObject& meta = QCamera::staticMetaObject;
    const QMetaEnum names = meta.enumerator(meta.indexOfEnumerator("Status"));
    const char* key = names.isValid() ? names.valueToKey(status) : nullptr;
    qDebug().noquote() << QStringLiteral("QCamera::%1").arg(key ? QLatin1String(key) : QLatin1String("?")) << QThread::currentThreadId();
    if (status == QCamera::UnloadedStatus) {
        emit finished();
        return;
    }
    // The loading flag lets the list go out once per start. The receiver of started gets a pointer
    // into this object, valid no longer than the worker.
    if (status != QCamera::LoadedStatus || !loading || !camera)
        return;
    const QList<QCameraViewfinderSettings> supported = camera->supportedViewfinderSettings();
    const QCameraViewfinderSettings current = camera->viewfinderSettings();
    modes.Clear();
    for (int i = 0; i < supported.size(); ++i) {
        const QCameraViewfinderSettings& s = supported[i];
        modes.AddMode(i, s.resolution(), PixelFormatName(s.pixelFormat()), float(s.maximumFrameRate()), s == current);
    }
    modes.SortByArea();
    emit started(&modes);
    loading = false;
}
