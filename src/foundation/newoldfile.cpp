#include "foundation/newoldfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/writefully.h"

NewOldFileWriter::NewOldFileWriter()
    : Rename([](const QString& from, const QString& to) { return QFile::rename(from, to); }),
      Remove([](const QString& path) { return QFile::remove(path); })
{
}

bool NewOldFileWriter::Write(const QString& path, const QByteArray& data, OldCopy old, QString* error) const
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };

    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));

    const QString newPath = path + QStringLiteral(".new");
    const QString oldPath = path + QStringLiteral(".old");

    {
        QFile out(newPath);
        // Unbuffered, and written until a write fails: a full disk or a file
        // size limit first lets a write through in part without a reason;
        // only the next write names the cause.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return fail(QStringLiteral("Cannot open %1 for writing: %2").arg(newPath, out.errorString()));
        const bool written = WriteFully(out, data);
        QString why = out.errorString();
        out.close();
        if (written && out.error() != QFileDevice::NoError)
            why = out.errorString();
        if (!written || out.error() != QFileDevice::NoError) {
            Remove(newPath);
            return fail(QStringLiteral("Cannot write %1: %2").arg(newPath, why));
        }
    }

    const bool hadFile = QFileInfo::exists(path);
    if (hadFile) {
        if (QFileInfo::exists(oldPath) || QFileInfo(oldPath).isSymLink())
            Remove(oldPath);
        if (!Rename(path, oldPath)) {
            Remove(newPath);
            return fail(QStringLiteral("Cannot move %1 to %2").arg(path, oldPath));
        }
    }

    if (!Rename(newPath, path)) {
        // Put the previous file back so that the next start still finds it.
        if (hadFile)
            Rename(oldPath, path);
        Remove(newPath);
        return fail(QStringLiteral("Cannot move %1 to %2").arg(newPath, path));
    }

    if (hadFile && old == OldCopy::Remove)
        Remove(oldPath);
    return true;
}
