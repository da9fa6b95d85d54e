#include "foundation/regularfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString Tr(const char* text) { return QCoreApplication::translate("RegularFile", text); }

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }
} // namespace

bool RegularFile::OpenForReading(const QString& path, QString& error)
{
    if (isOpen())
        close();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = SystemError(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = S_ISDIR(st.st_mode) ? Tr("it is a folder") : Tr("it is not a regular file");
        return false;
    }
    // Reads of a regular file never wait; the flag only mattered for the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    name_ = path;
    if (!open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = errorString();
        ::close(fd);
        return false;
    }
    return true;
}

QString RegularFile::Refusal(const QString& path)
{
    // stat follows a link: a link to a regular file is written through, as
    // QSaveFile does; a dangling link counts as nothing there.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (S_ISREG(st.st_mode))
        return QString();
    return S_ISDIR(st.st_mode) ? Tr("it is a folder") : Tr("it is not a regular file");
}

bool RegularFile::OpenForSaving(QSaveFile& file, QString& error, QIODevice::OpenMode mode)
{
    const QString refusal = Refusal(file.fileName());
    if (!refusal.isEmpty()) {
        error = refusal;
        return false;
    }
    if (!file.open(mode)) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool RegularFile::Commit(QSaveFile& file, QString& error, const std::function<bool(QSaveFile&)>& commit)
{
    const QString refusal = Refusal(file.fileName());
    if (!refusal.isEmpty()) {
        file.cancelWriting();
        // The commit of a cancelled file fails and drops the temporary file.
        file.commit();
        error = refusal;
        return false;
    }
    if (!(commit ? commit(file) : file.commit())) {
        error = file.errorString();
        return false;
    }
    return true;
}
