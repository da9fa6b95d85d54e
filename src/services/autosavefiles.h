#pragma once

#include <QString>

#include <functional>

#include "document/io/projectsaver.h"

class Document;
class QSaveFile;

// The auto-save copy of the open project and the restore file that names it.
//
// The copy goes to "<base>_backup.kstx2" beside a named project, or to
// "AutoSave_<process id in hex>.kstx2" in the program's state folder
// (GetStateFolder) for a project without a name (and for one whose folder
// cannot be written), not among the user's documents. The restore file
// "restore.kx" in the state folder holds two lines: the project's
// path ("<untitled>" without one) and the copy's path. Both are written
// through temporary files that replace the old ones only when complete, the
// restore file after the copy: a crash during an auto-save leaves the
// previous copy and its restore file whole.
class AutoSaveFiles
{
public:
    AutoSaveFiles();

    // What a project without a path is called in the restore file.
    static QString UntitledName();
    // The restore file in the state folder.
    static QString RestoreFilePath();

    // The file the next copy of a project at `projectPath` goes to. The
    // untitled copy's name is chosen once and kept for the life of the
    // process.
    QString ChoosePath(const QString& projectPath);

    // Writes the copy of `doc` and then the restore file. The document's
    // modified flag and its own file are left as they were. False when
    // either could not be written, with the file and the reason in `error`.
    bool Write(Document& doc, QString* error);

    // The copy this process wrote last; empty before the first and after
    // Remove().
    const QString& Path() const { return path_; }

    // After a save (`saved`) or a close: deletes the restore file when it
    // names this process's copy or the backup this process restored from
    // (another running copy may own it), then the copy; after a save also
    // the backup restored from, whose work is now in the project. False
    // when a file that should go could not be deleted, with the reason in
    // `error`.
    bool Remove(QString* error, bool saved = false);

    // The project was restored from `backup`: the restore file that names
    // it stays until the project is saved, auto-saved or closed, so that a
    // second crash before then offers the backup again.
    void KeepRestored(const QString& backup) { restored_ = backup; }
    const QString& Restored() const { return restored_; }

    // What a restore file holds.
    struct Record {
        bool opened = false; // the file existed and could be read
        QString project;
        QString backup;
    };
    // Reads the first two lines of the restore file (at most 64 KiB).
    static Record ReadRestoreFile();
    // Deletes the restore file when it exists; false with the reason when
    // that failed.
    static bool RemoveRestoreFile(QString* error);

    // Seams for tests: the folder of untitled copies, the project writer
    // (its commit and progress) and the commit of the restore file.
    std::function<QString()> UntitledFolder;
    ProjectSaver saver;
    std::function<bool(QSaveFile& file)> CommitRestore;

private:
    QString path_;          // the copy written last
    QString untitledPath_;  // the untitled copy's name, once chosen
    QString restored_;      // the backup the open project was restored from
};
