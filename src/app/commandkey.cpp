#include "app/commandkey.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kCommandKeyBytes = 32;

bool IsKeyText(const QByteArray& text)
{
    if (text.size() != 2 * kCommandKeyBytes)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The key of an existing file that only its owner, this user, can read;
// empty otherwise.
QByteArray ReadPrivateKey(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    struct stat st;
    QByteArray text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) {
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            text = QByteArray(buffer, int(got)).trimmed();
    }
    ::close(fd);
    return IsKeyText(text) ? text : QByteArray();
}

// Writes a new key beside the file and renames it over, so that the file
// never holds part of a key nor is readable by others for a moment.
QByteArray WriteNewKey(const QByteArray& path, QString* error)
{
    QByteArray key;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < kCommandKeyBytes; ++i)
        key.append(char(random->bounded(256)));
    key = key.toHex();
    const QByteArray temporary = path + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return QByteArray();
    }
    const QByteArray line = key + '\n';
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(written ? errno : savedErrno));
        ::unlink(temporary.constData());
        return QByteArray();
    }
    return key;
}

} // namespace

QByteArray CommandKey::LoadOrCreate(const QString& folder, QString* error)
{
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("no settings folder");
        return QByteArray();
    }
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kFileName));
    const QByteArray kept = ReadPrivateKey(path);
    if (!kept.isEmpty())
        return kept;
    return WriteNewKey(path, error);
}

bool CommandKey::Split(const QByteArray& datagram, QByteArray& key, QByteArray& command)
{
    key.clear();
    command = datagram;
    if (!datagram.startsWith(kPrefix))
        return false;
    // A space ends the key as a line end does: bash's printf writes each
    // line to /dev/udp as a datagram of its own, so a script puts the key
    // and its command on one line.
    const int space = datagram.indexOf(' ');
    const int newline = datagram.indexOf('\n');
    const int end = space < 0 ? newline : newline < 0 ? space : std::min(space, newline);
    if (end < 0)
        return false;
    const int prefix = int(std::strlen(kPrefix));
    key = datagram.mid(prefix, end - prefix);
    if (key.endsWith('\r'))
        key.chop(1);
    command = datagram.mid(end + 1);
    return true;
}

bool CommandKey::Matches(const QByteArray& given, const QByteArray& key)
{
    if (key.isEmpty() || given.size() != key.size())
        return false;
    unsigned char difference = 0;
    for (int i = 0; i < key.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ key[i]);
    return difference == 0;
}
