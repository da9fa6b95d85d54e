#include "services/autosavefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

#include "document/document.h"
#include "foundation/regularfile.h"
#include "platform/folders.h"

namespace {
constexpr qint64 kMaxRestoreFileBytes = 64 * 1024;
// Names tried for this copy's restore file before giving up.
constexpr int kRecordNameAttempts = 1000;
const char kLockSuffix[] = ".lock";

QString Tr(const char* text) { return QCoreApplication::translate("AutoSaveFiles", text); }

// Whether new files can be made in `folder`.
bool FolderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// The lock a running copy holds beside its restore file. Only the process
// decides whether it is held: a lock whose process is gone is stale at once.
std::unique_ptr<QLockFile> TryLockRecord(const QString& record)
{
    auto lock = std::make_unique<QLockFile>(record + QLatin1String(kLockSuffix));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

QStringList RecordPatterns()
{
    return {QStringLiteral("restore.kx"), QStringLiteral("restore_*.kx")};
}
} // namespace

AutoSaveFiles::AutoSaveFiles()
    : UntitledFolder([] { return GetStateFolder(); }), CommitRestore([](QSaveFile& f) { return f.commit(); })
{
}

// The locks go with this object: a copy that ends without closing its
// project leaves its restore file to be offered.
AutoSaveFiles::~AutoSaveFiles() = default;

QString AutoSaveFiles::UntitledName() { return QStringLiteral("<untitled>"); }

QString AutoSaveFiles::LegacyRestoreFilePath() { return GetStateFolder() + QStringLiteral("/restore.kx"); }

QString AutoSaveFiles::ChoosePath(const QString& projectPath)
{
    // "<untitled>" is what a restored project without a name carries; it is
    // no file, and taking it for one would put "<untitled>_backup.kstx2"
    // into whatever the working folder is.
    if (!projectPath.isEmpty() && projectPath != UntitledName()) {
        const QFileInfo info(projectPath);
        const QString folder = info.absolutePath();
        if (FolderWritable(folder))
            return folder + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("_backup.kstx2");
    }
    if (untitledPath_.isEmpty()) {
        // A copy of this name that is there already was left by an earlier
        // process of the same id; it may be the only copy of that work.
        const QString base = UntitledFolder() + QStringLiteral("/AutoSave_") +
                             QString::number(QCoreApplication::applicationPid(), 16);
        untitledPath_ = base + QStringLiteral(".kstx2");
        for (int n = 2; QFileInfo::exists(untitledPath_) && n < kRecordNameAttempts; ++n)
            untitledPath_ = base + QStringLiteral("_%1.kstx2").arg(n);
    }
    return untitledPath_;
}

bool AutoSaveFiles::TakeOwnRecord(QString* error)
{
    const QString folder = GetStateFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = Tr("Auto-save could not make the folder %1").arg(folder);
        return false;
    }
    const QString base =
        folder + QStringLiteral("/restore_") + QString::number(QCoreApplication::applicationPid(), 16);
    for (int n = 0; n < kRecordNameAttempts; ++n) {
        const QString candidate = n == 0 ? base + QStringLiteral(".kx") : base + QStringLiteral("_%1.kx").arg(n);
        // A restore file of this name is an earlier process's, waiting to
        // be offered: never written over.
        if (QFileInfo::exists(candidate))
            continue;
        std::unique_ptr<QLockFile> lock = TryLockRecord(candidate);
        if (!lock || QFileInfo::exists(candidate))
            continue;
        recordPath_ = candidate;
        recordLock_ = std::move(lock);
        return true;
    }
    if (error)
        *error = Tr("Auto-save found no free name for its restore file in %1").arg(folder);
    return false;
}

bool AutoSaveFiles::Write(Document& doc, QString* error)
{
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString target = ChoosePath(doc.projectPath);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(Tr("Auto-save to %1 failed: the folder %2 could not be made").arg(target, folder));

    const bool wasModified = doc.modified;
    QString reason;
    const bool copied = saver.Save(doc, target, 1, QString(), &reason);
    doc.modified = wasModified;
    if (!copied)
        return fail(Tr("Auto-save failed: %1").arg(reason));
    path_ = target;

    // The restore file only after the copy is in place, so that it never
    // names a copy that is not whole.
    if (!recordLock_ && !TakeOwnRecord(error))
        return false;
    QSaveFile restore(recordPath_);
    const QString project = doc.projectPath.isEmpty() ? UntitledName() : doc.projectPath;
    const QByteArray text = project.toUtf8() + '\n' + target.toUtf8() + '\n';
    if (!restore.open(QIODevice::WriteOnly) || restore.write(text) != text.size() || !CommitRestore(restore)) {
        const QString why = restore.errorString();
        restore.cancelWriting();
        return fail(Tr("Auto-save could not write %1: %2").arg(recordPath_, why));
    }
    // This copy's restore file names the newer copy of the restored work
    // now: the one it was restored from has done its part.
    if (!restoredRecord_.isEmpty()) {
        QFile::remove(restoredRecord_);
        claimed_.erase(restoredRecord_);
        restoredRecord_.clear();
    }
    return true;
}

bool AutoSaveFiles::Remove(QString* error, bool saved)
{
    bool ok = true;
    auto remove = [&](const QString& path) {
        QFile file(path);
        if (file.exists() && !file.remove()) {
            if (error)
                *error = Tr("%1 could not be deleted: %2").arg(path, file.errorString());
            ok = false;
        }
    };
    // This copy's own restore file; its lock stays for the next auto-save.
    if (!recordPath_.isEmpty())
        remove(recordPath_);
    if (!restoredRecord_.isEmpty()) {
        remove(restoredRecord_);
        claimed_.erase(restoredRecord_);
        restoredRecord_.clear();
    }
    if (!path_.isEmpty()) {
        remove(path_);
        path_.clear();
    }
    // The backup the project was restored from holds nothing the saved
    // project lacks; after a close without saving it stays for the user.
    if (saved && !restored_.isEmpty())
        remove(restored_);
    restored_.clear();
    return ok;
}

AutoSaveFiles::Record AutoSaveFiles::ReadRecord(const QString& path)
{
    Record record;
    record.file = path;
    // Read at start-up: only a regular file, opened without waiting.
    RegularFile file;
    QString reason;
    if (!QFileInfo::exists(path))
        return record;
    if (!file.OpenForReading(path, reason)) {
        qWarning().noquote() << QStringLiteral("%1 ignored: %2").arg(path, reason);
        return record;
    }
    record.opened = true;
    const QByteArray bytes = file.read(kMaxRestoreFileBytes);
    const QList<QByteArray> lines = bytes.split('\n');
    auto line = [&](int i) {
        return i < lines.size() ? QString::fromUtf8(lines[i]).remove(QLatin1Char('\r')) : QString();
    };
    record.project = line(0);
    record.backup = line(1);
    return record;
}

QVector<AutoSaveFiles::Record> AutoSaveFiles::ClaimAbandoned()
{
    QDir folder(GetStateFolder());
    // Locks left by copies that ended after their restore file was gone.
    const QStringList lockPatterns = {QStringLiteral("restore.kx") + QLatin1String(kLockSuffix),
                                      QStringLiteral("restore_*.kx") + QLatin1String(kLockSuffix)};
    for (const QFileInfo& lock : folder.entryInfoList(lockPatterns, QDir::Files | QDir::Hidden)) {
        const QString record = lock.absoluteFilePath().chopped(int(qstrlen(kLockSuffix)));
        if (!QFileInfo::exists(record) && !claimed_.count(record) && record != recordPath_)
            TryLockRecord(record); // taken and let go again: a stale one is removed
    }

    QFileInfoList files = folder.entryInfoList(RecordPatterns(), QDir::Files | QDir::System | QDir::Hidden);
    std::stable_sort(files.begin(), files.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    QVector<Record> records;
    for (const QFileInfo& info : files) {
        const QString file = info.absoluteFilePath();
        if (file == recordPath_ || claimed_.count(file) || !Claim(file))
            continue;
        records.append(ReadRecord(file));
    }
    return records;
}

bool AutoSaveFiles::Claim(const QString& file)
{
    if (claimed_.count(file))
        return true;
    std::unique_ptr<QLockFile> lock = TryLockRecord(file);
    if (!lock)
        return false;
    claimed_[file] = std::move(lock);
    return true;
}

void AutoSaveFiles::KeepRestored(const Record& record)
{
    restored_ = record.backup;
    restoredRecord_ = record.file;
}

bool AutoSaveFiles::Discard(const Record& record, QString* error)
{
    QFile file(record.file);
    const bool ok = !file.exists() || file.remove();
    if (!ok && error)
        *error = Tr("%1 could not be deleted: %2").arg(record.file, file.errorString());
    claimed_.erase(record.file);
    return ok;
}

void AutoSaveFiles::Release(const Record& record)
{
    claimed_.erase(record.file);
}
