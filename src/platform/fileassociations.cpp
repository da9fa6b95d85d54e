#include "platform/fileassociations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

#include "foundation/productinfo.h"

namespace {

const char* const kMimePackage = "mime/packages/kestrelux.xml";
const char* const kDesktopEntry = "applications/kestrelux.desktop";

QByteArray MimePackageText()
{
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"")
        + ProjectMimeType().toUtf8()
        + QByteArrayLiteral(
               "\">\n"
               "    <comment>")
        + ProductInfo::Name().toUtf8()
        + QByteArrayLiteral(
               " Project</comment>\n"
               "    <sub-class-of type=\"text/plain\"/>\n"
               "    <glob pattern=\"*.kstx\"/>\n"
               "    <glob pattern=\"*.kstx2\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n");
}

QByteArray DesktopEntryText(const QString& executablePath)
{
    const QString name = ProductInfo::Name();
    QString text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + name + "\n";
    text += "Comment=Prepare and run laser cutter and engraver jobs\n";
    text += "Exec=" + DesktopExecArgument(executablePath) + " %f\n";
    text += "Terminal=false\n";
    text += "MimeType=" + ProjectMimeType() + ";\n";
    text += "Categories=Graphics;VectorGraphics;\n";
    return text.toUtf8();
}

// Writes the file only when its content differs. Returns false on failure.
bool WriteIfChanged(const QString& path, const QByteArray& content, bool& changed, QString& error)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) {
        qDebug().noquote() << "Associations:" << path << "already correct";
        return true;
    }
    existing.close();

    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error = QStringLiteral("Unable to write file: %1\n%2").arg(path, file.errorString());
        qDebug().noquote() << "Associations:" << error;
        return false;
    }
    qDebug().noquote() << "Associations: wrote" << path;
    changed = true;
    return true;
}

bool RunTool(const QString& program, const QStringList& arguments)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        qDebug().noquote() << "Associations:" << program << "not found";
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(exe, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qDebug().noquote() << "Associations:" << program << "failed:" << process.readAll();
        return false;
    }
    return true;
}

// Collects a started tool's exit status once it has ended, so that no
// finished tool is left behind as a zombie while the program runs: the
// process's descriptor becomes readable when the tool ends. Without such a
// descriptor (a kernel before 5.3) the status is asked for twice a second.
void ReapWhenEnded(pid_t pid)
{
    QObject* const owner = QCoreApplication::instance();
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, pid, fd] {
            notifier->setEnabled(false);
            ::waitpid(pid, nullptr, WNOHANG);
            ::close(fd);
            notifier->deleteLater();
        });
        return;
    }
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid] {
        const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
        if (reaped == pid || (reaped < 0 && errno != EINTR)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(500);
}

// Starts the program on its own, its input and output on the null device
// (the tools report on folders outside the desktop's search path, which is
// no concern here), at the lowest processor priority: the caches are for the
// desktop's later use, and on a first start the tools would otherwise share
// the processor with the window's first moments.
//
// posix_spawn borrows this process's memory until the tool is executed
// instead of copying its page tables (a fork of the whole window, then a
// second fork, and a wait for both: over a tenth of a second of the window's
// thread on a busy machine, right after its first picture). The tool is then
// this process's child and is reaped when it ends. Without an event loop to
// reap it, the tool is started through QProcess, which detaches it.
bool StartQuietly(const QString& exe, const QStringList& arguments)
{
    pid_t pid = 0;
    if (QCoreApplication::instance()) {
        QList<QByteArray> args{QFile::encodeName(exe)};
        for (const QString& argument : arguments)
            args << QFile::encodeName(argument);
        std::vector<char*> argv;
        for (QByteArray& argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        const int failed = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            qDebug().noquote() << "Associations:" << exe << "could not be started:" << qt_error_string(failed);
            return false;
        }
        ReapWhenEnded(pid);
    } else {
        QProcess process;
        process.setProgram(exe);
        process.setArguments(arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 detached = 0;
        if (!process.startDetached(&detached))
            return false;
        pid = pid_t(detached);
    }
    // A tool that has already ended, or a refusal, costs nothing but the
    // priority: it still runs.
    if (pid > 0 && ::setpriority(PRIO_PROCESS, id_t(pid), 19) != 0)
        qDebug().noquote() << "Associations:" << exe << "keeps its priority:" << qt_error_string(errno);
    return true;
}

} // namespace

QString ProjectMimeType()
{
    return QStringLiteral("application/x-kestrelux-project");
}

QString DesktopExecArgument(const QString& argument)
{
    // Inside double quotes, '"', '`', '$' and '\' take a backslash; a
    // literal '%' is written "%%" so it never reads as a field code.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    // The value is then a string of the file: backslashes and control
    // characters take the file's escapes.
    QString escaped;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

AssociationResult WriteFileAssociations(const QString& dataFolder, const QString& executablePath)
{
    AssociationResult result;
    const QString root = QDir(dataFolder).absolutePath() + "/";
    result.ok = WriteIfChanged(root + kMimePackage, MimePackageText(), result.changed, result.error)
                && WriteIfChanged(root + kDesktopEntry, DesktopEntryText(executablePath), result.changed, result.error);
    return result;
}

bool RunAssociationUpdaters(const QString& dataFolder)
{
    const QString root = QDir(dataFolder).absolutePath();
    const bool mime = RunTool(QStringLiteral("update-mime-database"), {root + "/mime"});
    const bool desktop = RunTool(QStringLiteral("update-desktop-database"), {root + "/applications"});
    return mime && desktop;
}

bool StartAssociationUpdaters(const QString& dataFolder)
{
    const QString root = QDir(dataFolder).absolutePath();
    bool started = true;
    // The two caches are independent of each other; each tool writes its
    // cache whole and renames it into place, so they run side by side, and
    // a quit of this program while they run leaves them to finish.
    const std::pair<QString, QString> tools[] = {
        {QStringLiteral("update-mime-database"), root + "/mime"},
        {QStringLiteral("update-desktop-database"), root + "/applications"},
    };
    for (const auto& [program, folder] : tools) {
        const QString exe = QStandardPaths::findExecutable(program);
        if (exe.isEmpty()) {
            qDebug().noquote() << "Associations:" << program << "not found";
            started = false;
        } else if (!StartQuietly(exe, {folder})) {
            qDebug().noquote() << "Associations:" << program << "could not be started";
            started = false;
        }
    }
    return started;
}

bool RegisterFileAssociations()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        return false;
    const AssociationResult result = WriteFileAssociations(dataFolder, QCoreApplication::applicationFilePath());
    // The desktop's caches take the new files in the background: the tools
    // need from a tenth of a second to several on a full data folder, and
    // the window does not wait for them.
    if (result.changed)
        StartAssociationUpdaters(dataFolder);
    return result.changed;
}
