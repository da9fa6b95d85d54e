#pragma once

#include "camera/visionworker.h"

#include <QCamera>
#include <QByteArray>
#include <QVideoFrame>

#include <memory>

// A vision worker over Qt Multimedia: loads the camera, lists its modes
// once it is loaded and counts the frames it is given.
class Qt5VisionWorker : public VisionWorker
{
    Q_OBJECT

public:
    // `device` is a camera's device name; empty for the default camera.
    explicit Qt5VisionWorker(const QByteArray& device = QByteArray(), unsigned frameLimit = 1000);
    ~Qt5VisionWorker() override;

    unsigned FrameCount() const { return frameCount; }
    int FramesOverLimit() const { return framesOverLimit; }

public slots:
    void setMode(int index) override;
    void startMode(int index) override;
    void stopMode(int index) override;
    void start() override;
    void stop() override;
    void frameChanged(const QVideoFrame& frame);
    void cameraStatusChanged(QCamera::Status status);

private:
    QByteArray deviceName;
    unsigned frameCount = 0;
    unsigned frameLimit = 0;
    std::unique_ptr<QCamera> camera;
    ModeList modes;
    int framesOverLimit = 0;
    bool loading = false;
};
