#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

#include "document/io/projectsaver.h"

class Document;
class QLockFile;
class QSaveFile;

// The auto-save copy of the open project and the restore file that names it.
//
// The copy goes to "<base>_backup.kstx2" beside a named project, or to
// "AutoSave_<process id in hex>.kstx2" in the program's state folder
// (GetStateFolder) for a project without a name (and for one whose folder
// cannot be written), not among the user's documents; a copy of that name
// that an earlier process left is not written over. The restore file holds
// two lines: the project's path ("<untitled>" without one) and the copy's
// path. Both are written through temporary files that replace the old ones
// only when complete, the restore file after the copy: a crash during an
// auto-save leaves the previous copy and its restore file whole.
//
// Every running copy of the program has a restore file of its own,
// "restore_<process id in hex>[_<n>].kx" in the state folder, and holds a
// lock beside it (the same name with ".lock") for as long as it runs. A
// restore file whose lock no running copy holds belongs to a copy that ended
// without closing its project: that one is offered at the next start. The
// single "restore.kx" an earlier version wrote is offered the same way.
class AutoSaveFiles
{
public:
    AutoSaveFiles();
    ~AutoSaveFiles();
    AutoSaveFiles(const AutoSaveFiles&) = delete;
    AutoSaveFiles& operator=(const AutoSaveFiles&) = delete;

    // What a project without a path is called in the restore file.
    static QString UntitledName();
    // The one restore file of earlier versions, in the state folder.
    static QString LegacyRestoreFilePath();
    // This copy's restore file; empty before the first auto-save.
    const QString& RecordPath() const { return recordPath_; }

    // The file the next copy of a project at `projectPath` goes to. The
    // untitled copy's name is chosen once and kept for the life of the
    // process.
    QString ChoosePath(const QString& projectPath);

    // Writes the copy of `doc` and then this copy's restore file. The
    // document's modified flag and its own file are left as they were. False
    // when either could not be written, with the file and the reason in
    // `error`.
    bool Write(Document& doc, QString* error);

    // The copy this process wrote last; empty before the first and after
    // Remove().
    const QString& Path() const { return path_; }

    // After a save (`saved`) or a close: deletes this copy's restore file and
    // the restore file the project was restored from, then the copy; after a
    // save also the backup restored from, whose work is now in the project.
    // False when a file that should go could not be deleted, with the
    // reason in `error`.
    bool Remove(QString* error, bool saved = false);

    // What a restore file holds.
    struct Record {
        QString file;        // the restore file itself
        bool opened = false; // it existed and could be read
        QString project;
        QString backup;
    };
    // Reads the first two lines of a restore file (at most 64 KiB; only a
    // regular file).
    static Record ReadRecord(const QString& file);

    // The restore files that no running copy holds, newest first, each taken
    // over by this object (its lock held) until it is kept, discarded or
    // released: two copies starting together never offer the same one.
    QVector<Record> ClaimAbandoned();
    // Takes over one restore file by name (a copy started to restore it);
    // false when another running copy holds it.
    bool Claim(const QString& file);
    // The project was restored from `record`: its restore file stays until
    // the project is saved, auto-saved or closed, so that a second crash
    // before then offers the backup again.
    void KeepRestored(const Record& record);
    const QString& Restored() const { return restored_; }
    // Deletes a restore file taken over and lets it go; its backup stays.
    bool Discard(const Record& record, QString* error = nullptr);
    // Lets a restore file taken over go without deleting it.
    void Release(const Record& record);

    // Seams for tests: the folder of untitled copies, the project writer
    // (its commit and progress) and the commit of the restore file.
    std::function<QString()> UntitledFolder;
    ProjectSaver saver;
    std::function<bool(QSaveFile& file)> CommitRestore;

private:
    // Picks this copy's restore file and takes its lock; false when none
    // could be locked.
    bool TakeOwnRecord(QString* error);

    QString path_;           // the copy written last
    QString untitledPath_;   // the untitled copy's name, once chosen
    QString restored_;       // the backup the open project was restored from
    QString restoredRecord_; // and the restore file that named it
    QString recordPath_;     // this copy's restore file
    std::unique_ptr<QLockFile> recordLock_;
    std::map<QString, std::unique_ptr<QLockFile>> claimed_;
};
