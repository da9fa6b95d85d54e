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
const AppVersion* running = nullptr;

// The options whose changes are written, and a writer that noted them before
// a recent file was added: the same for every input, so made once. Writing
// the whole preferences to note them cost as much as the rest of an input.
const Preferences* changedOptions = nullptr;
const SettingsChangeWriter* notedWriter = nullptr;

bool WriteInputFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Without TZ the C library reads the zone file again at every local
    // time it converts (each backup's time, twice an input); naming the same
    // file reads it once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    folder = &dir;
    static const AppVersion version(QStringLiteral("1.2.03"));
    running = &version;
    static Preferences options;
    static SettingsChangeWriter writer;
    writer.NoteWritten(options);
    options.AddRecentFile(QStringLiteral("/fuzz/a.kstx2"));
    changedOptions = &options;
    notedWriter = &writer;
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

    DecideUpdate(bytes, *running, 1700000000);

    // One file serves every road below: written once, for the readers take
    // it by its path and its bytes alone (the backups' time comes from its
    // name).
    const QString path = folder->filePath(QStringLiteral("20240101_090000.kxset"));
    if (!WriteInputFile(path, bytes))
        return 0;
    MachineBackupHandler machine = MachineBackupHandler::ForFolder(folder->path());
    machine.Describe(QFileInfo(path));
    PrefsBackupHandler prefs(folder->path());
    prefs.Describe(QFileInfo(path));

    // The same bytes as a restore file a copy of the program left: at most
    // its bound is read.
    const AutoSaveFiles::Record record = AutoSaveFiles::ReadRecord(path);
    if (record.project.size() + record.backup.size() > 64 * 1024)
        __builtin_trap();

    // And as the preferences file a changed setting is written into: what
    // is written is a JSON object again, whatever the file held. Only text
    // that begins as a JSON object goes this road, and not one with a member
    // named twice (see jsonduplicatekeys.h). Text that is no JSON object
    // makes the writer write the whole record, the same whatever the bytes
    // were, at ten times the cost of the rest of an input: one such text in
    // sixteen (by its length) goes on to keep that fallback in reach.
    if (!bytes.trimmed().startsWith('{') || FuzzJsonHasDuplicateKey(bytes))
        return 0;
    if (bytes.size() % 16 != 0 && !QJsonDocument::fromJson(bytes).isObject())
        return 0;
    SettingsChangeWriter writer = *notedWriter;
    bool wrote = false;
    if (writer.WriteChanges(*changedOptions, path, &wrote) && wrote) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !QJsonDocument::fromJson(f.readAll()).isObject())
            __builtin_trap();
    }
    return 0;
}
