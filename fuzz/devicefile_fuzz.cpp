// libFuzzer target: any bytes as a device profile file (".kxdev"), imported
// into a stored device list of one device. It aborts when a refused file
// changed the list, a refusal gives no reason naming the file, or an
// accepted one added devices with a name or identifier already taken.

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "jsonduplicatekeys.h"
#include "services/preferences.h"

namespace {

constexpr size_t kMaxInput = 512 * 1024;

QApplication* g_app = nullptr;
QTemporaryDir* g_dir = nullptr;

QByteArray ListJson(const Preferences& prefs)
{
    return QJsonDocument(Preferences::WriteDeviceList(prefs.DeviceList)).toJson();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_devicefile";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(argc, argv);
    g_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_app)
        LLVMFuzzerInitialize(nullptr, nullptr);
    if (size > kMaxInput)
        return 0;
    if (FuzzJsonHasDuplicateKey(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size))))
        return 0;
    const QString path = g_dir->filePath("input.kxdev");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    Preferences prefs;
    auto bench = std::make_unique<DeviceProfile>();
    bench->ReadJson(QJsonObject{{"Name", "GRBL"}, {"Type", "Serial"}, {"DisplayName", "Bench"}, {"GUID", "Guid000001"}});
    prefs.DeviceList.push_back(std::move(bench));
    const QByteArray before = ListJson(prefs);

    QString error;
    const DeviceProfile* last = prefs.ImportDeviceFile(path, &error);
    if (!last) {
        if (ListJson(prefs) != before || !error.contains(path))
            std::abort();
        return 0;
    }
    QSet<QString> names, guids;
    for (const auto& d : prefs.DeviceList) {
        if (names.contains(d->DisplayName) || guids.contains(d->GUID))
            std::abort();
        names.insert(d->DisplayName);
        guids.insert(d->GUID);
    }
    if (prefs.DeviceList.size() > size_t(Preferences::kMaxImportedDevices) + 1)
        std::abort();
    return 0;
}
