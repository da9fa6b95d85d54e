#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The jobs log: one comma-separated row per job sent to a machine, in the
// user's documents folder.
namespace JobLog {

// "<documents>/KestreluxJobs.csv".
QString DefaultPath();

// One row with its line feed: the local time in ISO 8601 (no fraction, no
// zone), the device name, the project path and the sent file name. A field
// holding a comma, a quote or a line break is quoted, its quotes doubled,
// so that every row keeps four fields; other fields go as they are.
QByteArray Row(const QDateTime& when, const QString& device, const QString& project, const QString& sentFile);

// Appends a row to the file, writing the header "Timestamp,Device,Project,
// Sent File" first when the file did not exist. False with `error` set when
// the file could not be opened or written.
bool Append(const QString& path, const QByteArray& row, QString* error);

} // namespace JobLog
