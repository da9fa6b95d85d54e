#include "connections/usbdevicerecord.h"

#include <QDir>
#include <QFile>

namespace {

// Reads a four-digit hexadecimal id file such as "idVendor".
bool ReadHexId(const QString& path, quint16& value)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    const uint parsed = file.read(16).trimmed().toUInt(&ok, 16);
    if (!ok || parsed > 0xFFFF)
        return false;
    value = static_cast<quint16>(parsed);
    return true;
}

// The first tty below one of the device's interfaces: usb-serial drivers put
// "ttyUSB0" straight into the interface folder, cdc-acm puts "tty/ttyACM0".
QByteArray FindTty(const QDir& device)
{
    const QString deviceName = device.dirName();
    const QStringList interfaces =
        device.entryList({deviceName + QStringLiteral(":*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& interfaceName : interfaces) {
        QDir interfaceDir(device.filePath(interfaceName));
        const QStringList direct = interfaceDir.entryList({QStringLiteral("tty*")}, QDir::Dirs, QDir::Name);
        for (const QString& entry : direct) {
            if (entry != QLatin1String("tty"))
                return entry.toLatin1();
        }
        QDir ttyDir(interfaceDir.filePath(QStringLiteral("tty")));
        const QStringList nested = ttyDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        if (!nested.isEmpty())
            return nested.first().toLatin1();
    }
    return QByteArray();
}

} // namespace

bool SnapshotUsbDevices(std::vector<UsbDeviceRecord>& out, const QString& root)
{
    out.clear();
    QDir devices(root);
    if (!devices.exists())
        return false;
    const QStringList names = devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        QDir device(devices.filePath(name));
        UsbDeviceRecord record;
        // Interfaces have no ids of their own; only devices are recorded.
        if (!ReadHexId(device.filePath(QStringLiteral("idVendor")), record.vendorId)
            || !ReadHexId(device.filePath(QStringLiteral("idProduct")), record.productId))
            continue;
        record.devicePath = device.absolutePath().toLatin1();
        record.portName = FindTty(device);
        out.push_back(record);
    }
    return true;
}
