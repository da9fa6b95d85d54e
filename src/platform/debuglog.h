#pragma once

#include <QString>
#include <QtGlobal>

// Starts or stops copying the debug log into "KestreluxLog.txt" in the
// documents folder (opened for appending). While it is on, the debug-logging
// flag is set; a file that cannot be opened leaves logging off.
void EnableFileLogging(bool on);

// The path of the debug log file.
QString DebugLogPath();

// The program's message handler: every message goes into the log file while
// file logging is on (WriteDebugLogLine) and then to the handler that was
// installed before it. A fatal message flushes the file, reaches the previous
// handler and aborts. Any thread.
void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Installs MessageHandler and keeps the handler it replaces. Installing it
// twice keeps the first previous handler.
void InstallMessageHandler();

// Appends one line for a log message to the open log file, as
// "hh:mm:ss.zzz  L: text" with " (function:line)" when the logging function
// is known, and
// L one of D, W, C, F, I. Nothing while file logging is off. Any thread.
void WriteDebugLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message);
