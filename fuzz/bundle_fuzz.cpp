// libFuzzer target: any bytes as a bundle (".kxzip" / ".kxvendor"): the
// archive reader, the manifest and version check, the evaluation of every
// entry, the vendor description, and the import of every entry into a
// throw-away home and settings folder.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "devicecore/deviceprofile.h"
#include "foundation/appstate.h"
#include "foundation/widgets/messagebox.h"
#include "libraries/bundleimporter.h"
#include "libraries/zipactionmodel.h"
#include "services/preferences.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;
QApplication* g_app = nullptr;
AppState* g_state = nullptr;

QTemporaryDir* Folder()
{
    static std::unique_ptr<QTemporaryDir> folder(new QTemporaryDir());
    return folder.get();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!Folder()->isValid())
        return 1;
    qputenv("HOME", Folder()->filePath(QStringLiteral("home")).toLocal8Bit());
    g_app = new QApplication(*argc, *argv);
    SetMessageBoxResponder([](const MessageBoxCall&) { return -1; });
    g_state = new AppState();
    AppState::SettingsFolderCache = Folder()->filePath(QStringLiteral("settings"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    QDir(Folder()->filePath(QStringLiteral("home"))).removeRecursively();
    QDir(Folder()->filePath(QStringLiteral("settings"))).removeRecursively();
    QDir().mkpath(Folder()->filePath(QStringLiteral("home")));
    QDir().mkpath(Folder()->filePath(QStringLiteral("settings")));
    g_state->deviceProfile = nullptr;
    g_state->preferences = MakeOwned<Preferences>();
    // One installed device, so that a bundle's device of that identifier
    // takes the replace-or-copy road (the seed installed.kxzip has one).
    auto installed = std::make_unique<DeviceProfile>();
    installed->Name = QStringLiteral("GRBL");
    installed->DisplayName = QStringLiteral("Installed");
    installed->GUID = QStringLiteral("FuzzGuid01");
    g_state->preferences->DeviceList.push_back(std::move(installed));
    const QString path = Folder()->filePath(QStringLiteral("input.kxzip"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    ZipActionModel model;
    BundleImporter importer(path, model);
    if (importer.LoadManifest()) {
        QJsonObject vendor;
        importer.ReadVendorInfo(vendor);
        importer.SelectAll();
        importer.ImportChecked();
    }
    return 0;
}
