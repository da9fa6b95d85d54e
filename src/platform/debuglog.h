#pragma once

#include <QString>
#include <QtGlobal>

// Starts or stops copying the debug log into "KestreluxLog.txt" in the
// documents folder (opened for appending). While it is on, the debug-logging
// flag is set; a file that cannot be opened leaves logging off.
void EnableFileLogging(bool on);

// The path of the debug log file.
QString DebugLogPath();

// Appends one line for a log message to the open log file, as
// "hh:mm:ss.zzz  L: text" with " (file:line)" when the source is known and
// L one of D, W, C, F, I. Nothing while file logging is off. Any thread.
void WriteDebugLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message);
