#pragma once

#include "camera/visionmodelist.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <opencv2/core.hpp>

// Named camera settings, each a map of named values.
using VisionCameraSettings = QMap<QString, QMap<QString, QVariant>>;
Q_DECLARE_METATYPE(VisionCameraSettings)
Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(ModeList*)

// Registers the types that cross threads in the vision layer; safe to call
// more than once.
void RegisterVisionTypes();

// The camera side of the vision layer, living on its device's thread.
class VisionWorker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~VisionWorker() override;

signals:
    void cameraSettings(VisionCameraSettings settings);
    // The luminance matrix travels by value: a queued signal copies its
    // arguments, and a reference would point into the worker's frame. Its
    // pixels are shared, so the worker hands over a matrix it does not
    // write again until `accepted` gives accept_ref back.
    void imageReady(int mode, QImage image, cv::Mat luma, void* accept_ref);
    void started(ModeList* modes);
    void finished();

public slots:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void setMode(int index);
    virtual void startMode(int index);
    virtual void stopMode(int index);
    virtual void accepted(void* ref);
    virtual void requestSettings();
    virtual void updateSettings(VisionCameraSettings settings);
};
