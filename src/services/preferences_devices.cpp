// The device list of the record.

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QtDebug>

#include "devicecore/deviceguid.h"
#include "foundation/appstate.h"
#include "foundation/picturecheck.h"
#include "foundation/readatmost.h"
#include "services/preferences.h"

namespace {

// Driver names of older releases and the driver that replaced each.
struct LegacyDriver
{
    const char* oldName;
    const char* newName;
};
// Names are compared whole and with case, and the search stops at the first match, so a driver is
// renamed at most once: "Cohesion3D (GRBL)" becomes "GRBL-LPC".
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
    // The current device is only borrowed from this list, so the pointer is cleared while the
    // devices still exist. A current device that belongs to another record is left alone.
    if (AppState* app = AppState::Current()) {
        for (const auto& d : DeviceList)
            if (app->deviceProfile == d.get())
                app->deviceProfile = nullptr;
    }
    DeviceList.clear();
}

QString Preferences::MakeUniqueDeviceGUID() const
{
    // Draws identifiers until one is free among the stored devices. A list still being built
    // elsewhere is not checked, so callers compare identifiers within it themselves.
    for (;;) {
        const QString guid = MakeDeviceGuid();
        bool used = false;
        for (const auto& d : DeviceList)
            used = used || (!d->GUID.isEmpty() && d->GUID == guid);
        if (!used)
            return guid;
    }
}

// Builds a separate list and leaves the stored one unchanged. Identifiers that occur twice in the
// array pass through; ReadDevicesFromJson and MergeDeviceList sort those out.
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
        // Checked after the renaming, so a device stored as "Tarnix 2" has homing on startup
        // switched off as well.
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
        // Null entries are left out, so the array can be shorter than the list.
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
    // In Whole mode a missing or malformed list therefore leaves the record without devices, and
    // the application without a current one if it was among them.
    ClearDeviceList();
    DeviceList = ReadDeviceList(obj.value(key));

    // Identifiers name backup folders and find bundle twins: no two devices
    // may share one.
    QSet<QString> seen;
    // The first device with an identifier keeps it and later ones get a new one: of A, A, B only
    // the second changes. The new identifier is compared with the whole stored list, so it cannot
    // clash with a device further on.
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
    // A device without a library takes the record's last used one. A device that names its own has
    // that path added to the known libraries, once.
    for (const auto& d : DeviceList) {
        if (d->LastDevLibraryPath.isEmpty())
            d->LastDevLibraryPath = LastLibraryPath;
        else if (!MaterialLibraries.contains(d->LastDevLibraryPath))
            MaterialLibraries.append(d->LastDevLibraryPath);
    }
}

namespace {

// Gives the device a display name none of `names` has: its own, or "%1 (%2)"
// with the first free number (the name it came with kept as the previous one).
void MakeDisplayNameFree(DeviceProfile& device, const QSet<QString>& names)
{
    // A free name leaves the device as it is, including its previous display name.
    if (!names.contains(device.DisplayName))
        return;
    const QString original = device.DisplayName;
    QString candidate;
    // With "Laser" and "Laser (1)" taken, a second "Laser" becomes "Laser (2)". The number goes
    // after the full name, so a clashing "Laser (1)" becomes "Laser (1) (1)".
    for (int n = 1;; ++n) {
        candidate = QStringLiteral("%1 (%2)").arg(original).arg(n);
        if (!names.contains(candidate))
            break;
    }
    device.DisplayName = candidate;
    device.PreviousDisplayName = original;
}

} // namespace

DeviceProfile* Preferences::MergeDeviceList(const QJsonObject& obj)
{
    const QString key = QStringLiteral("DeviceList");
    if (!obj.contains(key))
        return nullptr;
    DeviceProfileList incoming = ReadDeviceList(obj.value(key));
    if (incoming.empty())
        return nullptr;

    // Names and identifiers in use. Every merged device is added to both sets in turn, so two
    // equal entries within the same object are separated from each other as well as from the
    // stored ones.
    QSet<QString> names, guids;
    for (const auto& d : DeviceList) {
        names.insert(d->DisplayName);
        guids.insert(d->GUID);
    }
    for (auto& d : incoming) {
        // The stored device keeps its identifier and the incoming one changes. Devices merged
        // earlier in this loop are already in DeviceList, so the new identifier is checked against
        // them too.
        if (guids.contains(d->GUID))
            d->GUID = MakeUniqueDeviceGUID();
        guids.insert(d->GUID);
        MakeDisplayNameFree(*d, names);
        names.insert(d->DisplayName);
        DeviceList.push_back(std::move(d));
    }
    // At least one device was added, so the last element is the last incoming one.
    return DeviceList.back().get();
}

DeviceProfile* Preferences::ReplaceDevice(const QString& guid, const QJsonObject& device)
{
    DeviceProfile* installed = nullptr;
    QSet<QString> names;
    for (const auto& d : DeviceList) {
        // The device being replaced does not add its name to the set, so its replacement may carry
        // the same name without getting a number.
        if (!installed && d->GUID == guid)
            installed = d.get();
        else
            names.insert(d->DisplayName);
    }
    // An empty identifier is refused even if a stored device has none, since it would not single
    // out a device.
    if (!installed || guid.isEmpty())
        return nullptr;
    // Wrapped in a one-element array so that the object goes through the same driver renaming and
    // checks as any list.
    DeviceProfileList incoming = ReadDeviceList(QJsonArray{device});
    if (incoming.empty())
        return nullptr;
    DeviceProfile& fresh = *incoming.front();
    // Identifier and display name are settled on the new copy first, so the installed device is
    // overwritten once, with final values.
    fresh.GUID = installed->GUID;
    MakeDisplayNameFree(fresh, names);
    // In place: whoever points at the installed device (the current device)
    // keeps pointing at it.
    *installed = fresh;
    return installed;
}

namespace {

QString ImportText(const char* text)
{
    return QCoreApplication::translate("Preferences", text);
}

// The reason the icon a device carries cannot be shown, or empty. Only the
// picture's header is read, so a huge picture costs nothing.
QString IconProblem(const DeviceProfile& device)
{
    QString encoded;
    if (!device.GetString(QStringLiteral("DeviceIcon"), encoded) || encoded.isEmpty())
        return QString();
    // The length is checked on the encoded text, before memory is spent on decoding it.
    if (encoded.size() > DeviceProfile::kMaxIconBase64Length)
        return ImportText("its icon is too long");
    // Without the abort option Qt skips characters that are not Base64 and decodes the rest, and
    // damaged text would go unnoticed.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        encoded.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return ImportText("its icon is not Base64");
    QByteArray bytes = decoded.decoded;
    // No reader sees a picture whose structure is unsound.
    const PictureCheck::Result facts = PictureCheck::Inspect(bytes);
    if (facts.Refused())
        return ImportText("its icon is not a readable picture");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader works on the buffer, which refers to `bytes`; both must outlive this call.
    const QSize size = QImageReader(&buffer).size();
    if (size.width() > DeviceProfile::kMaxIconSide || size.height() > DeviceProfile::kMaxIconSide)
        return ImportText("its icon is larger than %1 x %1 pixels").arg(DeviceProfile::kMaxIconSide);
    return QString();
}

} // namespace

DeviceProfile* Preferences::ImportDeviceFile(const QString& path, QString* error)
{
    const QString name = QDir::toNativeSeparators(path);
    // The single way out for failures: it builds the message with the file name, logs it, stores
    // it when the caller asked for it and returns null. An empty reason gives the short message.
    auto fail = [&](const QString& reason) -> DeviceProfile* {
        const QString text = reason.isEmpty() ? ImportText("No devices were found in %1").arg(name)
                                              : ImportText("No devices were found in %1: %2").arg(name, reason);
        qWarning().noquote() << text;
        if (error)
            *error = text;
        return nullptr;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // Checked from the reported size before reading. The limit of 64 * 1024 * 1024 bytes is shown
    // as 64 MiB.
    if (file.size() > kMaxDeviceFileSize)
        return fail(ImportText("the file is larger than %1 MiB").arg(kMaxDeviceFileSize / (1024 * 1024)));
    // The read has a bound of its own and does not rely on the size reported above.
    const QByteArray data = ReadAtMost(file, kMaxDeviceFileSize + 1);
    if (data.isEmpty())
        return fail(QString());
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError) {
        qDebug() << "Device profile parse error:" << err.errorString() << err.offset;
        return fail(ImportText("%1 at offset %2").arg(err.errorString()).arg(err.offset));
    }
    // A document whose top level is an array gives an empty object here, so the value is undefined
    // and the same reason is reported.
    const QJsonValue list = doc.object().value(QStringLiteral("DeviceList"));
    if (!doc.isObject() || list.isUndefined())
        return fail(ImportText("it has no \"DeviceList\""));
    if (!list.isArray())
        return fail(ImportText("\"DeviceList\" is not a list"));
    const QJsonArray entries = list.toArray();
    // An empty list is valid JSON but adds nothing, so it counts as a failure without a further
    // reason.
    if (entries.isEmpty())
        return fail(QString());
    if (entries.size() > kMaxImportedDevices)
        return fail(ImportText("it lists %1 devices; at most %2 are read").arg(entries.size()).arg(kMaxImportedDevices));
    // Every entry is checked before anything is added, so that a bad entry
    // leaves the stored list exactly as it was.
    for (int i = 0; i < entries.size(); ++i) {
        // The probe only tests the entry and is discarded; MergeDeviceList reads the entries
        // again. Messages count from 1, so index 0 is reported as entry 1.
        DeviceProfile probe;
        if (!entries.at(i).isObject() || !probe.ReadJson(entries.at(i).toObject()))
            return fail(ImportText("entry %1 is not a device").arg(i + 1));
        const QString icon = IconProblem(probe);
        if (!icon.isEmpty())
            return fail(ImportText("entry %1: %2").arg(i + 1).arg(icon));
    }
    // Reached only when every entry passed, so the stored list changes here for the first time.
    DeviceProfile* last = MergeDeviceList(doc.object());
    return last ? last : fail(QString());
}
