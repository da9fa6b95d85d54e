#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reading a file that is to be imported. Paths come from the user, from
// drops, from a later start and from the command port, so anything may be
// named: only a regular file no larger than the cap is read. The checks are
// made before the file is opened (a FIFO would block the window until a
// writer came), and again on the opened file, which is read whole into
// memory: a mapped file that another program shortens meanwhile would end
// the program with a bus error.
class ImportFileBytes
{
public:
    // Largest file an import reads.
    static constexpr qint64 MaxBytes = 256ll * 1024 * 1024;

    // Whether `path` names a regular file of at most `cap` bytes, without
    // opening it; the reason in `error` when not.
    static bool Check(const QString& path, QString& error, qint64 cap = MaxBytes);
    // The whole file, checked as above; false with the reason in `error`.
    static bool Read(const QString& path, QByteArray& bytes, QString& error, qint64 cap = MaxBytes);
};
