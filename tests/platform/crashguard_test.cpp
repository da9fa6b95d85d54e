// The crash report: a child program that installs the guard is made to fail
// in several ways; the report it leaves, the marker and what the next start
// reads from them are checked. The child's frames are compared with gdb's
// backtrace of the same program at the same fault.
#include "platform/crashguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives an empty array both for a file that cannot be opened and for an empty one, so a test that
// must tell the two apart has to use QFile::exists.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sanitizers must leave the fatal signals to the guard.
QProcessEnvironment ChildEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "handle_segv=0:handle_abort=0:handle_sigfpe=0:handle_sigbus=0:handle_sigill=0:"
                               "detect_leaks=0");
    return env;
}

struct ChildRun {
    int exitCode = -1;
    bool crashedBySignal = false;
};

// Runs the child to its end and returns how it ended. The run is handed back even when a check in
// here fails, because these checks do not stop the test.
ChildRun RunChild(const QStringList& args)
{
    QProcess child;
    child.setProcessEnvironment(ChildEnvironment());
    child.start(QStringLiteral(KX_CRASH_CHILD), args);
    EXPECT_TRUE(child.waitForFinished(120000)) << "the child did not end";
    ChildRun run;
    run.exitCode = child.exitCode();
    run.crashedBySignal = child.exitStatus() == QProcess::CrashExit;
    // The child's own main returns 2 for bad arguments and 0 if the fault did not end it, so 1 can
    // come from neither. Its error output is shown for any other code.
    if (run.exitCode != 1)
        ADD_FAILURE() << child.readAllStandardError().constData();
    return run;
}

// Function names of gdb's backtrace at the fault, innermost first, without
// their argument lists.
QStringList GdbFrames(const QStringList& args)
{
    // gdb stops the child when the signal arrives, before the guard's handler sees it, so the
    // backtrace starts at the fault itself. With -batch gdb then quits and ends the child, which
    // leaves the report of an earlier run in the same folder untouched.
    QProcess gdb;
    gdb.setProcessEnvironment(ChildEnvironment());
    gdb.start(QStringLiteral("gdb"),
              QStringList{"-nx", "-batch", "-ex", "run", "-ex", "bt", "--args", QStringLiteral(KX_CRASH_CHILD)} + args);
    EXPECT_TRUE(gdb.waitForFinished(180000)) << "gdb (Debian package gdb) did not end";
    QStringList names;
    // Takes the name with or without an address before it: "#0  Fault (mode=0)" gives Fault and
    // "#1  0x55d0 in Level4 (mode=0)" gives Level4. Other output of gdb does not match and is
    // passed over.
    static const QRegularExpression frame(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?([^ (]+)"));
    for (const QString& line : QString::fromLocal8Bit(gdb.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = frame.match(line);
        if (m.hasMatch())
            names << m.captured(1);
    }
    return names;
}

// "Fault(int)" becomes "Fault". For a name without a parenthesis, such as "main", indexOf gives -1
// and left(-1) returns the whole string.
QString Bare(const QString& name) { return name.left(name.indexOf('(')); }

// Each test gets two fresh folders, removed with the fixture. Reports and markers are kept apart,
// so one test can make the report folder unusable while the marker can still be written.
class CrashGuardTest : public ::testing::Test
{
protected:
    QString ReportPath() const { return QDir(reports.path()).filePath("Kestrelux_Crash_Log.txt"); }
    // The order is the one the child reads by position: mode, report folder, marker folder, then
    // the optional "empty". Index 1 is therefore the report folder, which a test below replaces.
    QStringList Args(const char* mode, bool empty = false) const
    {
        QStringList args{mode, reports.path(), settings.path()};
        if (empty)
            args << "empty";
        return args;
    }

    QTemporaryDir reports;
    QTemporaryDir settings;
};

TEST_F(CrashGuardTest, ADeepFaultWritesTheTraceUpToMainAsGdbSeesIt)
{
    const ChildRun run = RunChild(Args("segv"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.crashedBySignal);

    // Read before TakePreviousCrash, which rewrites the frames in the report as function names.
    // These raw bytes are needed later to show that the rest of the report did not change.
    const QByteArray raw = ReadFile(ReportPath());
    ASSERT_TRUE(raw.startsWith("Crash Log Stack Trace for Kestrelux v9.8.07:\n\n ")) << raw.left(200).constData();
    // The literal is split after \xa4 because a hex escape takes in all hex digits that follow,
    // and the c of "che" is one. The two bytes are the UTF-8 form of ä.
    EXPECT_TRUE(raw.endsWith("\n\nUndo Stack:\n\nMove\nFl\xc3\xa4" "che\n\nRedo Stack:\n\nDelete"
                             "\n\nSupport Data:\nDevice: none\nOS: Linux\n\n"))
        << raw.constData();

    const CrashGuard::Previous previous = CrashGuard::TakePreviousCrash(settings.path());
    EXPECT_EQ(previous.kind, CrashGuard::Previous::Report);
    EXPECT_EQ(previous.reportPath, ReportPath());
    EXPECT_TRUE(previous.reportRead);
    EXPECT_FALSE(QFile::exists(QDir(settings.path()).filePath("crash.marker")));
    const QStringList ours = previous.trace.split('\n');
    // Fault, Level4 down to Level1 and main make six frames, the least a full trace can have. The
    // trace must begin at Fault, so frames of the signal handler may not show, and it must stop at
    // main.
    ASSERT_GE(ours.size(), 6) << previous.trace.toLocal8Bit().constData();
    EXPECT_LE(ours.size(), 16);
    EXPECT_EQ(Bare(ours.first()), "Fault");
    EXPECT_EQ(ours.last(), "main");

    QStringList gdb = GdbFrames(Args("segv"));
    ASSERT_FALSE(gdb.isEmpty()) << "gdb showed no frames";
    QStringList bare;
    for (const QString& name : ours)
        bare << Bare(name);
    // Only as many of gdb's frames are compared as the trace has, so further outer frames in gdb's
    // list do no harm. A missing or extra frame within the trace shifts the names and fails.
    EXPECT_EQ(bare, gdb.mid(0, bare.size()));

    // The report now carries the names, once each, and the rest unchanged.
    const QByteArray named = ReadFile(ReportPath());
    EXPECT_TRUE(named.startsWith("Crash Log Stack Trace for Kestrelux v9.8.07:\n\n Fault(int)\nLevel4(int)\n"))
        << named.left(300).constData();
    EXPECT_TRUE(named.contains("\nmain\n\n\nUndo Stack:\n\nMove"));
    // Everything from the undo heading on must be byte for byte the same, as only the trace before
    // it is rewritten.
    EXPECT_EQ(named.mid(named.indexOf("\n\nUndo Stack:")), raw.mid(raw.indexOf("\n\nUndo Stack:")));

    // Read once: the next start after that finds nothing.
    EXPECT_EQ(CrashGuard::TakePreviousCrash(settings.path()).kind, CrashGuard::Previous::None);
}

TEST_F(CrashGuardTest, EachFatalSignalWritesAReportAnUncaughtExceptionOnlyTheMarker)
{
    struct Case {
        const char* mode;
        bool report;
        const char* firstFrame; // of the trace, without its argument list
    };
    const Case cases[] = {
        {"fpe", true, "Fault"},
        {"abort", true, nullptr}, // the C library's frames come first
        {"terminate", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Taking the previous crash leaves the report file in place. Without this removal the
        // report of the abort case would still be there when the terminate case checks that none
        // was written.
        QFile::remove(ReportPath());
        const ChildRun run = RunChild(Args(c.mode));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(QFile::exists(ReportPath()), c.report);
        const CrashGuard::Previous previous = CrashGuard::TakePreviousCrash(settings.path());
        EXPECT_EQ(previous.kind, c.report ? CrashGuard::Previous::Report : CrashGuard::Previous::Exception);
        if (c.report) {
            const QStringList names = previous.trace.split('\n');
            EXPECT_EQ(names.last(), "main");
            // Looked for anywhere in the trace, since in the abort case the C library's frames
            // stand before the child's own. The argument list belongs to the name here, as Bare is
            // not applied.
            EXPECT_TRUE(names.contains("Level1(int)")) << previous.trace.toLocal8Bit().constData();
            if (c.firstFrame) {
                EXPECT_EQ(Bare(names.first()), c.firstFrame);
            }
        } else {
            EXPECT_EQ(CrashGuard::ExceptionBoxText(), "Kestrelux has crashed.\n\n");
        }
    }
}

// A heading ends with one line break and each entry brings its own before it. Without entries,
// "Undo Stack:" is thus followed by its own break and the two that lead to "Redo Stack:", three in
// all.
TEST_F(CrashGuardTest, EmptyListsKeepBothHeadingsAndNoSupportDataNoSection)
{
    RunChild(Args("segv", true));
    const QByteArray raw = ReadFile(ReportPath());
    EXPECT_TRUE(raw.endsWith("\n\nUndo Stack:\n\n\nRedo Stack:\n")) << raw.constData();
    EXPECT_FALSE(raw.contains("Support Data"));
}

TEST_F(CrashGuardTest, AReportThatCannotBeWrittenStillLeavesTheTraceForTheBox)
{
    QStringList args = Args("segv");
    // This folder is never created, so the guard cannot open a report in it. The child prints the
    // error and goes on to the fault, and the trace has to come from the marker alone.
    args[1] = reports.path() + "/missing";
    RunChild(args);
    const CrashGuard::Previous previous = CrashGuard::TakePreviousCrash(settings.path());
    EXPECT_EQ(previous.kind, CrashGuard::Previous::Report);
    EXPECT_TRUE(previous.reportPath.isEmpty());
    EXPECT_TRUE(previous.trace.endsWith("\nmain"));
    EXPECT_TRUE(CrashGuard::ReportBoxText(previous, "help@example.org")
                    .startsWith("Kestrelux has crashed; the crash log could not be written."));
}

// No child runs here: the Previous is filled by hand and only the text made from it is checked.
// The desktop path is asked from Qt, because it differs between systems and users.
TEST_F(CrashGuardTest, TheBoxNamesTheFolderUnlessItIsTheDesktop)
{
    CrashGuard::Previous previous;
    previous.kind = CrashGuard::Previous::Report;
    previous.trace = "Fault(int)\nmain";
    previous.reportPath =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/Kestrelux_Crash_Log.txt";
    EXPECT_EQ(CrashGuard::ReportBoxText(previous, "help@example.org"),
              "Kestrelux has crashed and a crash log has been written to\nKestrelux_Crash_Log.txt on your Desktop.\n"
              "Please send that file and a short description of what you were doing, to:\nhelp@example.org"
              "\n-----\nFault(int)\nmain");
    previous.reportPath = "/home/u/Documents/Kestrelux_Crash_Log.txt";
    EXPECT_TRUE(CrashGuard::ReportBoxText(previous, "x").contains("Kestrelux_Crash_Log.txt in /home/u/Documents.\n"));
}

TEST_F(CrashGuardTest, GarbledMarkersAndReportsAreReadWithoutHarm)
{
    const QString marker = QDir(settings.path()).filePath("crash.marker");
    const QString report = ReportPath();
    struct Case {
        const char* name;
        QByteArray marker;
        QByteArray report; // empty: no report file
        CrashGuard::Previous::Kind kind;
        bool reportRead;
    };
    // A marker starting with R names the report file on that line, in the file system's encoding,
    // and the frames follow. The case starting with N has frames but no path.
    const QByteArray r = "R " + QFile::encodeName(report) + "\n";
    const Case cases[] = {
        {"empty marker", "", "", CrashGuard::Previous::Report, false},
        {"frames without symbols", "N\n[0x1234]\n/bin/x(+0x10)[0x5]\n", "", CrashGuard::Previous::Report, false},
        {"report that is not ours", r + "/bin/x(main+0x1)[0x2]\n", "hello", CrashGuard::Previous::Report, false},
        {"report cut before the undo list", r, "Crash Log Stack Trace for K v1:\n\n x(y)[0]\n",
         CrashGuard::Previous::Report, false},
        {"binary garbage", QByteArray(300, '\xff'), "", CrashGuard::Previous::Report, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(report);
        for (const auto& [path, bytes] : {std::pair{marker, c.marker}, std::pair{report, c.report}}) {
            // An empty report means that no file is made, but an empty marker is still written.
            // Its mere presence has to count as a crash, whereas a marker that does not exist
            // gives None.
            if (bytes.isEmpty() && path == report)
                continue;
            // The file is closed at the end of each pass, so its bytes are on disk before
            // TakePreviousCrash reads them.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        const QByteArray before = ReadFile(report);
        const CrashGuard::Previous previous = CrashGuard::TakePreviousCrash(settings.path());
        EXPECT_EQ(previous.kind, c.kind);
        EXPECT_EQ(previous.reportRead, c.reportRead);
        EXPECT_EQ(ReadFile(report), before); // a report it cannot read stays as it is
        EXPECT_FALSE(QFile::exists(marker));
    }
    EXPECT_EQ(CrashGuard::FrameName("[0x1234]"), "<couldn't map PC to fn name>");
    EXPECT_EQ(CrashGuard::FrameName("/bin/x(+0x10)[0x5]"), "<couldn't map PC to fn name>");
    // The symbol is the part between the parenthesis and the plus sign. _ZN3Foo3barEi holds the
    // names Foo and bar, three letters each, and i for an int argument, hence Foo::bar(int). A
    // plain C name such as abort stays as it is.
    EXPECT_EQ(CrashGuard::FrameName("/bin/x(_ZN3Foo3barEi+0x10)[0x5]"), "Foo::bar(int)");
    EXPECT_EQ(CrashGuard::FrameName("/lib/libc.so.6(abort+0x10)[0x5]"), "abort");
}

} // namespace
