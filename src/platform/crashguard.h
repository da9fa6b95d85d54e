#pragma once

#include <QString>
#include <QStringList>

// The crash report. Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) are caught on an alternate stack; the handler only write()s bytes
// prepared beforehand: the header formatted at installation, the raw stack
// trace (backtrace_symbols_fd, at most 16 frames, ending with main), and the
// latest snapshot of the undo and redo names and the support data. It leaves
// a marker in the settings folder and ends the process with exit code 1. An
// exception that nothing caught writes no report, only the marker. The next
// start reads the marker (TakePreviousCrash), turns the trace into function
// names and shows the box.
//
// The handler can reach nothing but process-wide state, so the prepared bytes
// live in this file's own static storage, swapped in atomically.
class CrashGuard
{
public:
    struct Setup
    {
        QString productName;  // "Kestrelux"
        QString version;      // as shown in the report's first line
        QString reportFolder; // where "Kestrelux_Crash_Log.txt" is written
        QString markerFolder; // the settings folder: the marker for the next start
    };

    // Installs the handlers (again: replaces the folders and the header).
    // False with the reason when a folder cannot be opened; the handlers
    // are installed all the same whenever the marker folder opened.
    static bool Install(const Setup& setup, QString* error = nullptr);

    // The undo names (newest first), the redo names (from the list's head)
    // and the support data the next report carries.
    static void SetSnapshot(const QStringList& undoNames, const QStringList& redoNames, const QString& supportData);

    // The bytes a report would carry after the trace (tests, and a look).
    static QByteArray SnapshotBytes();

    // The desktop folder when it exists, else the documents folder, else the
    // home folder; never created.
    static QString DefaultReportFolder();
    static QString ReportFileName() { return QStringLiteral("Kestrelux_Crash_Log.txt"); }
    static QString MarkerFileName() { return QStringLiteral("crash.marker"); }

    struct Previous
    {
        enum Kind { None, Report, Exception };
        Kind kind = None;
        QString reportPath; // Report: the file that was written
        QString trace;      // Report: one function name a line
        bool reportRead = false;
    };
    // A crash of the last run, read from its marker, which is removed. The
    // report's raw trace lines are turned into function names (demangled),
    // and the report is written back with them.
    static Previous TakePreviousCrash(const QString& markerFolder);

    // One raw trace line ("file(symbol+0x1f)[0x...]") as a function name:
    // the demangled symbol, or "<couldn't map PC to fn name>".
    static QString FrameName(const QByteArray& rawLine);

    // The texts of the box at the next start.
    static QString ReportBoxTitle() { return QStringLiteral("Kestrelux Stack Trace"); }
    static QString ReportBoxText(const Previous& previous, const QString& supportAddress);
    static QString ExceptionBoxTitle() { return QStringLiteral("Crash"); }
    static QString ExceptionBoxText() { return QStringLiteral("Kestrelux has crashed.\n\n"); }
};
