// The device list of the record.

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QtDebug>

#include "devicecore/deviceguid.h"
#include "foundation/appstate.h"
#include "services/preferences.h"

namespace {

// Driver names of older releases and the driver that replaced each.
struct LegacyDriver
{
    const char* oldName;
    const char* newName;
};
const LegacyDriver kLegacyDrivers[] = {
    {"Smoothie", "Smoothieware"},
    {"Cohesion3D (Smoothie)", "Smoothieware"},
    {"Cohesion3D (GRBL)", "GRBL-LPC"},
    {"Gerbil (GRBL)", "GRBL"},
    {"Gistroy (GRBL)", "GRBL"},
    {"Due (GRBL)", "GRBL"},
    {"LaserLine NX-01", "GRBL"},
    {"Kent Lasers Solo-SE", "Trocen-AWC"},
    {"Grendale Laser - HP", "Trocen-AWC"},
    {"LaserUp (Ruida)", "Ruida"},
    {"Grendale Laser", "Ruida"},
    {"Tarnix 2", "Tarnix 2 / Core"},
};

// A device profile file is small JSON; anything far larger is not one.
constexpr qint64 kMaxDeviceFileSize = 64 * 1024 * 1024;

} // namespace

void Preferences::ClearDeviceList()
{
    if (AppState* app = AppState::Current()) {
        for (const auto& d : DeviceList)
            if (app->deviceProfile == d.get())
                app->deviceProfile = nullptr;
    }
    DeviceList.clear();
}

QString Preferences::MakeUniqueDeviceGUID() const
{
    for (;;) {
        const QString guid = MakeDeviceGuid();
        bool used = false;
        for (const auto& d : DeviceList)
            used = used || (!d->GUID.isEmpty() && d->GUID == guid);
        if (!used)
            return guid;
    }
}

Preferences::DeviceProfileList Preferences::ReadDeviceList(const QJsonValue& value) const
{
    DeviceProfileList result;
    if (!value.isArray())
        return result;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            continue;
        auto device = std::make_unique<DeviceProfile>();
        if (!device->ReadJson(element.toObject()))
            continue;
        for (const LegacyDriver& legacy : kLegacyDrivers) {
            if (device->Name == QLatin1String(legacy.oldName)) {
                device->Name = QString::fromLatin1(legacy.newName);
                break;
            }
        }
        if (device->Name == QLatin1String("Tarnix 2 / Core"))
            device->HomeOnStartup = false;
        if (device->GUID.isEmpty())
            device->GUID = MakeUniqueDeviceGUID();
        result.push_back(std::move(device));
    }
    return result;
}

QJsonArray Preferences::WriteDeviceList(const DeviceProfileList& list)
{
    QJsonArray array;
    for (const auto& device : list) {
        if (!device)
            continue;
        QJsonObject obj;
        device->WriteJson(obj, false);
        array.append(obj);
    }
    return array;
}

void Preferences::ReadDevicesFromJson(const QJsonObject& obj, ReadMode mode)
{
    const QString key = QStringLiteral("DeviceList");
    if (mode == ReadMode::Overlay && !obj.contains(key))
        return;
    ClearDeviceList();
    DeviceList = ReadDeviceList(obj.value(key));

    // Identifiers name backup folders and find bundle twins: no two devices
    // may share one.
    QSet<QString> seen;
    for (const auto& d : DeviceList) {
        if (d->GUID.isEmpty() || seen.contains(d->GUID))
            d->GUID = MakeUniqueDeviceGUID();
        seen.insert(d->GUID);
    }
}

void Preferences::WriteDevicesToJson(QJsonObject& obj) const
{
    obj.insert(QStringLiteral("DeviceList"), WriteDeviceList(DeviceList));
}

void Preferences::MigrateDeviceLibraryPaths()
{
    for (const auto& d : DeviceList) {
        if (d->LastDevLibraryPath.isEmpty())
            d->LastDevLibraryPath = LastLibraryPath;
        else if (!MaterialLibraries.contains(d->LastDevLibraryPath))
            MaterialLibraries.append(d->LastDevLibraryPath);
    }
}

DeviceProfile* Preferences::MergeDeviceList(const QJsonObject& obj)
{
    const QString key = QStringLiteral("DeviceList");
    if (!obj.contains(key))
        return nullptr;
    DeviceProfileList incoming = ReadDeviceList(obj.value(key));
    if (incoming.empty())
        return nullptr;

    QSet<QString> names, guids;
    for (const auto& d : DeviceList) {
        names.insert(d->DisplayName);
        guids.insert(d->GUID);
    }
    for (auto& d : incoming) {
        if (guids.contains(d->GUID))
            d->GUID = MakeUniqueDeviceGUID();
        guids.insert(d->GUID);
        if (names.contains(d->DisplayName)) {
            const QString original = d->DisplayName;
            QString candidate;
            for (int n = 1;; ++n) {
                candidate = QStringLiteral("%1 (%2)").arg(original).arg(n);
                if (!names.contains(candidate))
                    break;
            }
            d->DisplayName = candidate;
            d->PreviousDisplayName = original;
        }
        names.insert(d->DisplayName);
        DeviceList.push_back(std::move(d));
    }
    return DeviceList.back().get();
}

DeviceProfile* Preferences::ImportDeviceFile(const QString& path)
{
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() > kMaxDeviceFileSize) {
            qDebug() << "Device profile" << path << "is too large:" << file.size() << "bytes";
            return nullptr;
        }
        data = file.readAll();
    }
    if (data.isEmpty())
        return nullptr;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError) {
        qDebug() << "Device profile parse error:" << err.errorString() << err.offset;
        return nullptr;
    }
    return MergeDeviceList(doc.object());
}
