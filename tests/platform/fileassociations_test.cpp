/*
 * Checks how the program makes itself known to the desktop as the opener of its project files.
 * Some tests write a desktop entry and a MIME package below a temporary data folder and judge them
 * with outside validators, the caches built from them and a separate reader of the Exec= line. The
 * startup tests work in the environment's own data folder, so they share its files and first
 * delete what must be gone, since a registration that finds nothing new reports no change.
 */
#include "platform/fileassociations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testtime.h"

namespace {

// A file that cannot be opened reads like an empty one, so tests that compare two readings first
// assert that the content is not empty.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The processes this one started that have not been collected, ended ones
// (zombies) included, over all of its threads.
QStringList ChildProcesses()
{
    QStringList children;
    // Linux lists a child under the thread that started it, so the main thread's list alone would
    // miss children started elsewhere.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // A thread that ends between the listing and the read just adds nothing, because ReadAll then
    // returns an empty array.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        children += QString::fromLatin1(ReadAll(tasks.filePath(task + "/children"))).split(' ', Qt::SkipEmptyParts);
    return children;
}

QString DesktopFile(const QString& data)
{
    return data + "/applications/kestrelux.desktop";
}

QString MimeFile(const QString& data)
{
    return data + "/mime/packages/kestrelux.xml";
}

// The negative results lie outside the 0 to 255 of a normal exit status: -1000 means the tool is
// not installed, -1001 that it did not start or finish in time. In both cases output is left as it
// was, and a test that expects 0 fails.
int RunTool(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return -1000;
    QProcess p;
    // Validators may complain on either stream; merged, both end up in the report that a failed
    // test prints.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    if (!p.waitForFinished(TestBound(60000)))
        return -1001;
    if (output)
        *output = p.readAll();
    return p.exitCode();
}

// An independent reading of an Exec= value by the Desktop Entry rules: undo
// the file's string escapes, split at unquoted blanks, undo the quoting, and
// read "%%" as a literal percent. Field codes stay as they are.
QStringList ParseExec(const QString& value)
{
    // The two layers are undone in order, one pass each. Four backslashes in the file become two
    // here, and the quoted part below turns those two into the single one of the path.
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            // Any other escaped character stands for itself, which is also how a doubled backslash
            // becomes one.
            unescaped += n == 's' ? QChar(' ') : n == 'n' ? QChar('\n') : n == 't' ? QChar('\t') : n == 'r' ? QChar('\r') : n;
        } else {
            unescaped += value[i];
        }
    }
    QStringList args;
    QString current;
    // any records that an argument has begun, even with no characters in it: a pair of quotes
    // gives an empty argument, while a run of blanks gives none.
    bool inQuotes = false, any = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < unescaped.size())
                current += unescaped[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
        } else if (c == ' ') {
            // Only a space outside quotes ends an argument. A tab or newline that came from an
            // escape stays part of it.
            if (any)
                args << current;
            current.clear();
            any = false;
        } else if (c == '"') {
            // Quotes may open in the middle of a word without splitting it: a"b c"d is read as the
            // one argument ab cd.
            inQuotes = any = true;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args << current;
    // Percent signs come last, when the arguments are already separate: /tmp/100%%f/kx becomes
    // /tmp/100%f/kx, while the lone field code %f is passed over.
    for (QString& a : args) {
        if (a != "%f")
            a.replace("%%", "%");
    }
    return args;
}

// Returns the first Exec= value raw, with escapes and quotes still in it, as ParseExec needs it. A
// missing file or key gives an empty string, which parses to no arguments and so fails the
// comparison.
QString ExecValue(const QString& desktopFile)
{
    for (const QString& line : QString::fromUtf8(ReadAll(desktopFile)).split('\n')) {
        if (line.startsWith("Exec="))
            return line.mid(5);
    }
    return QString();
}

} // namespace

// The path holds a space, so the entry must quote it to pass the validator and name one program.
TEST(PlatformServices, AssociationsWrittenOnceThenUnchanged)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("share");
    const QString exe = "/opt/Laser App/kestrelux";

    const AssociationResult first = WriteFileAssociations(data, exe);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(first.changed);
    const QByteArray desktop = ReadAll(DesktopFile(data));
    const QByteArray mime = ReadAll(MimeFile(data));
    ASSERT_FALSE(desktop.isEmpty());
    ASSERT_FALSE(mime.isEmpty());
    // Equal bytes would not reveal a file that was written again with the same content; an
    // unchanged modification time does.
    const QDateTime desktopTime = QFileInfo(DesktopFile(data)).lastModified();
    const QDateTime mimeTime = QFileInfo(MimeFile(data)).lastModified();

    QByteArray report;
    EXPECT_EQ(RunTool("desktop-file-validate", {DesktopFile(data)}, &report), 0) << report.toStdString();
    EXPECT_EQ(RunTool("xmllint", {"--noout", MimeFile(data)}, &report), 0) << report.toStdString();

    const AssociationResult second = WriteFileAssociations(data, exe);
    EXPECT_TRUE(second.ok);
    EXPECT_FALSE(second.changed);
    EXPECT_EQ(ReadAll(DesktopFile(data)), desktop);
    EXPECT_EQ(ReadAll(MimeFile(data)), mime);
    EXPECT_EQ(QFileInfo(DesktopFile(data)).lastModified(), desktopTime);
    EXPECT_EQ(QFileInfo(MimeFile(data)).lastModified(), mimeTime);

    // A different executable rewrites only the entry that names it.
    const AssociationResult moved = WriteFileAssociations(data, "/usr/bin/kestrelux");
    EXPECT_TRUE(moved.changed);
    EXPECT_EQ(ReadAll(MimeFile(data)), mime);
    // The list is compared whole, so a leftover of the old path or an extra argument fails as
    // well.
    EXPECT_EQ(ParseExec(ExecValue(DesktopFile(data))), (QStringList{"/usr/bin/kestrelux", "%f"}));
}

TEST(PlatformServices, DesktopCachesLearnTheProjectTypes)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("share");
    ASSERT_TRUE(WriteFileAssociations(data, "/opt/kx/kestrelux").ok);
    // The updaters' results are read straight after this call, with no wait, so it must not return
    // before the tools have finished.
    ASSERT_TRUE(RunAssociationUpdaters(data));

    const QString globs = QString::fromUtf8(ReadAll(data + "/mime/globs2"));
    // The newline belongs to the pattern: without it the entry for *.kstx2 would also satisfy the
    // search for *.kstx.
    EXPECT_TRUE(globs.contains(ProjectMimeType() + ":*.kstx\n")) << globs.toStdString();
    EXPECT_TRUE(globs.contains(ProjectMimeType() + ":*.kstx2\n"));
    EXPECT_TRUE(ReadAll(data + "/mime/subclasses").contains((ProjectMimeType() + " text/plain").toUtf8()));
    const QByteArray cache = ReadAll(data + "/applications/mimeinfo.cache");
    EXPECT_TRUE(cache.contains((ProjectMimeType() + "=kestrelux.desktop;").toUtf8())) << cache.toStdString();
}

TEST(PlatformServices, StartupRegistrationChangesNothingTheSecondTime)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Stops the test before the removals below if the data folder is not the one set for the run.
    ASSERT_TRUE(data.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")))) << "must not touch the user's data";
    // With the entry gone the first registration has something to write, whatever an earlier test
    // left behind. With globs2 gone, its return proves that the cache was rebuilt by this run.
    QFile::remove(DesktopFile(data));
    QFile::remove(data + "/mime/globs2");
    EXPECT_TRUE(RegisterFileAssociations());
    // The caches are rebuilt in the background.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(data + "/mime/globs2"); }, 30000));
    EXPECT_FALSE(RegisterFileAssociations());
}

// The start does not wait for the desktop's cache tools: stand-ins that hold
// until the test lets them go are still running when the registration has
// returned, and then each finishes on the folder it was given, at the lowest
// processor priority (niceness 19), so that it never takes the processor
// from the window.
TEST(PlatformServices, StartupRegistrationLeavesTheCacheToolsRunning)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(data.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")))) << "must not touch the user's data";
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString release = tools.filePath("release");
    for (const char* name : {"update-mime-database", "update-desktop-database"}) {
        QFile script(tools.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Run without a command, nice prints the niceness of its caller. It does so before the
        // .done file appears, so waiting for .done also covers the .nice file.
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "echo \"$1\" > \"%1/%2.started\"\n"
                                    "while [ ! -e \"%3\" ]; do sleep 0.01; done\n"
                                    "nice > \"%1/%2.nice\"\n"
                                    "echo \"$1\" > \"%1/%2.done\"\n")
                         .arg(tools.path(), QString::fromLatin1(name), release)
                         .toUtf8());
        // Closing flushes the text, so that the shell finds a whole script when the tool is
        // started.
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.path().toLocal8Bit() + ":" + path);
    QFile::remove(DesktopFile(data));
    const bool changed = RegisterFileAssociations();
    qputenv("PATH", path);
    EXPECT_TRUE(changed);
    // Both were started and neither may have finished: they wait for us.
    const auto exists = [&](const QString& name) { return QFileInfo::exists(tools.filePath(name)); };
    EXPECT_TRUE(WaitUntil([&] { return exists("update-mime-database.started") && exists("update-desktop-database.started"); },
                          30000));
    EXPECT_FALSE(exists("update-mime-database.done"));
    EXPECT_FALSE(exists("update-desktop-database.done"));

    // Opening for writing creates the empty file, and its existence is all that the scripts poll
    // for.
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(WaitUntil([&] { return exists("update-mime-database.done") && exists("update-desktop-database.done"); },
                          30000));
    // Each tool gets its own subfolder of the data folder as its argument; trimmed() drops the
    // newline that echo adds.
    EXPECT_EQ(ReadAll(tools.filePath("update-mime-database.done")).trimmed(), QDir(data).absolutePath().toUtf8() + "/mime");
    EXPECT_EQ(ReadAll(tools.filePath("update-desktop-database.done")).trimmed(),
              QDir(data).absolutePath().toUtf8() + "/applications");
    EXPECT_EQ(ReadAll(tools.filePath("update-mime-database.nice")).trimmed(), "19");
    EXPECT_EQ(ReadAll(tools.filePath("update-desktop-database.nice")).trimmed(), "19");
    // An ended tool is collected while the program runs on: none stays
    // behind as a zombie child of the window's process.
    EXPECT_TRUE(WaitUntil([] { return ChildProcesses().isEmpty(); }, 30000))
        << "children left: " << ChildProcesses().join(' ').toStdString();
}

// Each path holds characters with a meaning to the shell, to the quoting or to field codes. It
// must come back as exactly one argument, followed by %f.
TEST(PlatformServices, ExecutablePathCannotBecomeAnotherCommand)
{
    const QStringList paths = {
        "/opt/Laser App/kestrelux",
        "/tmp/quote\"d/kx",
        "/tmp/$HOME/kx",
        "/tmp/`touch pwned`/kx",
        "/tmp/back\\slash/kx",
        "/tmp/100%f/kx",
        "/tmp/a;b&c|d>e<f/kx",
        "/tmp/it's (mine)/kx #1",
        "/tmp/tab\tand\nnewline/kx",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(WriteFileAssociations(dir.path(), path).ok);
        const QString file = DesktopFile(dir.path());
        EXPECT_EQ(ParseExec(ExecValue(file)), (QStringList{path, "%f"}));
        QByteArray report;
        // The validator is a second opinion: ParseExec alone could accept an entry that the
        // desktop's own rules refuse.
        EXPECT_EQ(RunTool("desktop-file-validate", {file}, &report), 0) << report.toStdString();
    }
}
