#pragma once

#include <QString>

// A named model of a device type with its own work area (millimetres).
struct DeviceModelSize
{
    DeviceModelSize(const QString& name, float width, float height) : Name(name), Width(width), Height(height) {}

    QString Name;
    float Width = 0;
    float Height = 0;
};
