#pragma once

#include <QFile>
#include <QString>

#include <functional>

class QSaveFile;

// Files of the user (projects, machine files, exports, settings) are read
// and written only when they are regular files. Opening a FIFO waits for
// another process for ever, a device file reads without end, and a save
// that renames its temporary file over a FIFO or a serial port's device
// node replaces the node itself with a regular file.
//
// As a QFile: a file opened for reading through OpenForReading, which still
// answers with its path so that readers' messages name the file.
class RegularFile : public QFile
{
public:
    RegularFile() = default;

    // Opens `path` for reading only when it is a regular file. The open
    // itself never waits (non-blocking, the flag dropped afterwards) and the
    // check is made on the opened descriptor, so a file swapped for a FIFO
    // in between is refused as well. False with the reason in `error`.
    bool OpenForReading(const QString& path, QString& error);

    QString fileName() const override { return name_; }

    // Why `path` may be neither read nor written: empty when nothing is
    // there or a regular file is (or a link to one), else the reason ("it is
    // a folder", "it is not a regular file").
    static QString Refusal(const QString& path);

    // Opens `file` in `mode` after Refusal found nothing against its
    // target. False with the reason in `error`.
    static bool OpenForSaving(QSaveFile& file, QString& error, QIODevice::OpenMode mode = QIODevice::WriteOnly);

    // Commits `file` through `commit` (QSaveFile::commit when empty) only
    // when its target is still absent or a regular file: the target may have
    // been replaced while the file was written. Otherwise the temporary file
    // is dropped. False with the reason in `error`.
    static bool Commit(QSaveFile& file, QString& error, const std::function<bool(QSaveFile&)>& commit = {});

private:
    QString name_;
};
