/*
 * Formats jobs as CSV rows and appends them to a log file. Row and Append are independent: Append
 * writes the bytes it is given, so the caller must pass a finished row.
 */
#include "machine/joblog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/productinfo.h"
#include "platform/folders.h"

namespace JobLog {

namespace {

QByteArray Field(const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too.
    // The text 5" bed, A becomes "5"" bed, A".
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

} // namespace

QString DefaultPath()
{
    return GetDocumentsFolder() + QStringLiteral("/") + ProductInfo::Name() + QStringLiteral("Jobs.csv");
}

QByteArray Row(const QDateTime& when, const QString& device, const QString& project, const QString& sentFile)
{
    QByteArray row = when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    for (const QString* f : {&device, &project, &sentFile})
        row += ',' + Field(*f);
    row += '\n';
    return row;
}

bool Append(const QString& path, const QByteArray& row, QString* error)
{
    // Checked before opening, because opening creates the file and the header would then never be
    // written.
    const bool existed = QFileInfo::exists(path);
    // A new user's documents folder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    if (!existed)
        bytes = QByteArrayLiteral("Timestamp,Device,Project,Sent File\n");
    bytes += row;
    // A write may stop in the buffer, so the flush brings disk errors out while they can still be
    // reported.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

} // namespace JobLog
