#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// One present USB device. The device wizard compares a snapshot taken before
// the user plugs a device in with later ones; a record that equals no record
// of the older snapshot is the newly plugged device.
struct UsbDeviceRecord
{
    QByteArray portName;    // serial port of the device ("ttyUSB0"), else empty
    QByteArray devicePath;  // the device's sysfs path
    quint16 productId = 0;
    quint16 vendorId = 0;

    bool operator==(const UsbDeviceRecord& other) const
    {
        return productId == other.productId && vendorId == other.vendorId && devicePath == other.devicePath
            && portName == other.portName;
    }
    bool operator!=(const UsbDeviceRecord& other) const { return !(*this == other); }
};

// Fills `out` with the present USB devices, read from sysfs below `root`.
// False when the folder cannot be listed.
bool SnapshotUsbDevices(std::vector<UsbDeviceRecord>& out,
                        const QString& root = QStringLiteral("/sys/bus/usb/devices"));
