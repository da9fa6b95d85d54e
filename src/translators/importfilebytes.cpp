#include "translators/importfilebytes.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ImportBytesTr(const char* text)
{
    return QCoreApplication::translate("ImportFileBytes", text);
}

QString ImportSystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool CheckImportStat(const struct stat& st, qint64 cap, QString& error)
{
    if (S_ISDIR(st.st_mode)) {
        error = ImportBytesTr("it is a folder");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = ImportBytesTr("it is not a regular file");
        return false;
    }
    if (qint64(st.st_size) > cap) {
        error = ImportBytesTr("it is larger than %1 MB").arg(cap / (1024 * 1024));
        return false;
    }
    return true;
}

// The bytes of a large drawing land in memory the process has never
// touched, and every page touched first costs a trap into the kernel (on a
// virtual machine a costly one): read in pages of 4 KB, a 28 MB file took
// some 100 ms, most of it those traps, where pages of 2 MB take about 10.
// Only the whole large pages inside the block are asked for; the kernel
// may refuse, and the small pages then serve as before.
void AskForLargePages(QByteArray& data)
{
#if defined(MADV_HUGEPAGE)
    constexpr quintptr kLargePage = quintptr(2) << 20;
    if (data.size() < qint64(4 * kLargePage))
        return;
    const quintptr begin = quintptr(data.data());
    const quintptr first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr last = (begin + quintptr(data.size())) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), size_t(last - first), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
#endif
}

} // namespace

bool ImportFileBytes::Check(const QString& path, QString& error, qint64 cap)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        error = ImportSystemError(errno);
        return false;
    }
    return CheckImportStat(st, cap, error);
}

bool ImportFileBytes::Read(const QString& path, QByteArray& bytes, QString& error, qint64 cap)
{
    bytes.clear();
    if (!Check(path, error, cap))
        return false;
    // The open never waits, whatever the path names by now.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = ImportSystemError(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !CheckImportStat(st, cap, error)) {
        if (error.isEmpty())
            error = ImportSystemError(errno);
        ::close(fd);
        return false;
    }
    QByteArray data;
    data.resize(int(st.st_size));
    AskForLargePages(data);
    qint64 filled = 0;
    // One byte past the cap shows a file that grew beyond it meanwhile.
    char probe = 0;
    for (;;) {
        char* at = filled < data.size() ? data.data() + filled : &probe;
        const size_t room = filled < data.size() ? size_t(data.size() - filled) : 1;
        const ssize_t got = ::read(fd, at, room);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = ImportSystemError(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        if (filled >= data.size()) {
            // The file grew after it was measured: read on, within the cap.
            if (data.size() >= cap) {
                error = ImportBytesTr("it is larger than %1 MB").arg(cap / (1024 * 1024));
                ::close(fd);
                return false;
            }
            data.append(probe);
            filled = data.size();
            data.resize(int(std::min<qint64>(cap, data.size() * 2 + 4096)));
            continue;
        }
        filled += got;
    }
    ::close(fd);
    // A file shortened meanwhile gives what it still holds.
    data.resize(int(filled));
    bytes = std::move(data);
    return true;
}
