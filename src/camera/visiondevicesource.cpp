/*
 * Reads the system's cameras from QCameraInfo and emits their descriptions, with the position of
 * the one whose device name equals `current`, or -1.
 */
#include "camera/visiondevicesource.h"

#include "camera/visionworker.h"

#include <QCameraInfo>

VisionDeviceSource::~VisionDeviceSource() = default;

void VisionDeviceSource::Refresh(const QString& current)
{
    RegisterVisionTypes();
    QList<QString> names;
    int index = -1;
    for (const QCameraInfo& info : QCameraInfo::availableCameras()) {
        if (info.deviceName() == current)
            index = names.size();
        names.append(info.description());
    }
    emit deviceList(this, names, index);
}
