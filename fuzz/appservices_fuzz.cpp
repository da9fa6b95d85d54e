// libFuzzer target: any bytes as the outside input of the application
// services: a pasted support-data text (decoded and shown as a tree), an
// update-service reply (decided against a fixed build), a backup file
// (described as a controller-settings backup and as a preferences backup), a
// restore file of a copy that ended without closing its project, and the
// preferences file that changed settings are written into.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/appversion.h"
#include "jsonduplicatekeys.h"
#include "services/autosavefiles.h"
#include "services/backuphandler.h"
#include "services/helpdata.h"
#include "services/preferences.h"
#include "services/settingschangewriter.h"
#include "services/supportdata.h"
#include "services/updatecheck.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;
QTemporaryDir* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    folder = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    const QString text = QString::fromUtf8(bytes);
    const QByteArray json = DecodeSupportData(text);
    if (json.size() > kMaxSupportDataBytes)
        __builtin_trap();
    std::unique_ptr<QStandardItemModel> model(LoadSupportDataModel(text));

    DecideUpdate(bytes, AppVersion(QStringLiteral("1.2.03")), 1700000000);

    const QString path = folder->filePath(QStringLiteral("20240101_090000.kxset"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    MachineBackupHandler machine = MachineBackupHandler::ForFolder(folder->path());
    machine.Describe(QFileInfo(path));
    PrefsBackupHandler prefs(folder->path());
    prefs.Describe(QFileInfo(path));

    // The same bytes as a restore file a copy of the program left: at most
    // its bound is read.
    const QString restore = folder->filePath(QStringLiteral("restore_1f.kx"));
    QFile::remove(restore);
    if (!QFile::copy(path, restore))
        return 0;
    const AutoSaveFiles::Record record = AutoSaveFiles::ReadRecord(restore);
    if (record.project.size() + record.backup.size() > 64 * 1024)
        __builtin_trap();

    // And as the preferences file a changed setting is written into: what
    // is written is a JSON object again, whatever the file held. Writing
    // the whole preferences costs more than the rest of an input together,
    // so only text that begins as a JSON object goes this road (a broken
    // one reaches the writer's fallback that any other bytes would), and not
    // one with a member named twice (see jsonduplicatekeys.h).
    if (!bytes.trimmed().startsWith('{') || FuzzJsonHasDuplicateKey(bytes))
        return 0;
    const QString settings = folder->filePath(QStringLiteral("prefs.ini"));
    QFile::remove(settings);
    QFile::remove(settings + QStringLiteral(".old"));
    if (!QFile::copy(path, settings))
        return 0;
    Preferences options;
    SettingsChangeWriter writer;
    writer.NoteWritten(options);
    options.AddRecentFile(QStringLiteral("/fuzz/a.kstx2"));
    bool wrote = false;
    if (writer.WriteChanges(options, settings, &wrote) && wrote) {
        QFile f(settings);
        if (!f.open(QIODevice::ReadOnly) || !QJsonDocument::fromJson(f.readAll()).isObject())
            __builtin_trap();
    }
    return 0;
}
