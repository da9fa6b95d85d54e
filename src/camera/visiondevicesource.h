#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Tells which cameras there are: `deviceList` carries their names and the
// index of the current one (-1 for none).
class VisionDeviceSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~VisionDeviceSource() override;

    // Lists the system's cameras and emits deviceList; `current` is the
    // device name of the camera in use.
    void Refresh(const QString& current = QString());

signals:
    void deviceChange();
    void deviceList(VisionDeviceSource* source, QList<QString> names, int current);
};
