#include "services/autosavefiles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "document/document.h"
#include "platform/folders.h"

#include "foundation/regularfile.h"

namespace {
constexpr qint64 kMaxRestoreFileBytes = 64 * 1024;

QString Tr(const char* text) { return QCoreApplication::translate("AutoSaveFiles", text); }

// Whether new files can be made in `folder`.
bool FolderWritable(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}
} // namespace

AutoSaveFiles::AutoSaveFiles()
    : UntitledFolder([] { return GetStateFolder(); }), CommitRestore([](QSaveFile& f) { return f.commit(); })
{
}

QString AutoSaveFiles::UntitledName() { return QStringLiteral("<untitled>"); }

QString AutoSaveFiles::RestoreFilePath() { return GetStateFolder() + QStringLiteral("/restore.kx"); }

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
    if (untitledPath_.isEmpty())
        untitledPath_ = UntitledFolder() + QStringLiteral("/AutoSave_%1.kstx2")
                                                .arg(QString::number(QCoreApplication::applicationPid(), 16));
    return untitledPath_;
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
    const QString restorePath = RestoreFilePath();
    QDir().mkpath(QFileInfo(restorePath).absolutePath());
    QSaveFile restore(restorePath);
    const QString project = doc.projectPath.isEmpty() ? UntitledName() : doc.projectPath;
    const QByteArray text = project.toUtf8() + '\n' + target.toUtf8() + '\n';
    if (!restore.open(QIODevice::WriteOnly) || restore.write(text) != text.size() || !CommitRestore(restore)) {
        const QString why = restore.errorString();
        restore.cancelWriting();
        return fail(Tr("Auto-save could not write %1: %2").arg(restorePath, why));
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
    if (!path_.isEmpty() || !restored_.isEmpty()) {
        const Record record = ReadRestoreFile();
        // Only this process's own restore file: a second running copy's save
        // must not take the first copy's way back after a crash.
        if (record.opened && !record.backup.isEmpty() && (record.backup == path_ || record.backup == restored_))
            ok = RemoveRestoreFile(error) && ok;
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

AutoSaveFiles::Record AutoSaveFiles::ReadRestoreFile()
{
    Record record;
    // Read at start-up: only a regular file, opened without waiting.
    RegularFile file;
    QString reason;
    if (!QFileInfo::exists(RestoreFilePath()))
        return record;
    if (!file.OpenForReading(RestoreFilePath(), reason)) {
        qWarning().noquote() << QStringLiteral("%1 ignored: %2").arg(RestoreFilePath(), reason);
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

bool AutoSaveFiles::RemoveRestoreFile(QString* error)
{
    QFile file(RestoreFilePath());
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
