/*
 * Opens a zip archive read-only in the constructor and answers requests about single members by
 * name: the stated size, the bytes, a copy on disk or equality with a local file. Each such
 * request first goes through Locate, which gives a negative index when the archive is not open, so
 * nothing past it touches a null m_Archive. Stat then supplies the stated size from a one-entry
 * cache in the object, and the bytes are pulled in a loop with zip_fread. Failures come back as an
 * empty, false or -1 result, with a text where the caller gave a string for it.
 */
#include "libraries/zipreader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <zip.h>

namespace {
constexpr qint64 kZipChunk = 10240;
}

ZipReader::ZipReader(const QString& path) : m_Path(path)
{
    int error = 0;
    // ZIP_CHECKCONS makes the library refuse an archive whose directory and member headers
    // disagree, so such a file ends in the error branch below rather than failing later.
    m_Archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_Archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        m_OpenError = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        qDebug() << "zip file" << path << "failed to open";
        return;
    }
    const zip_int64_t n = zip_get_num_entries(m_Archive, 0);
    m_Count = n < 0 ? 0 : n;
    // Set last: state 1 means that m_Archive is valid and owned here, which the destructor and
    // Locate rely on.
    m_State = 1;
}

ZipReader::~ZipReader()
{
    if (m_State != 1)
        return;
    // Read-only: nothing is written at closing.
    zip_discard(m_Archive);
    m_Archive = nullptr;
    m_State = 0;
}

qint64 ZipReader::Locate(const QString& name)
{
    if (m_State != 1 || name.isEmpty())
        return -1;
    // The library ignores case dependably only for ASCII names. A name that is not found gives -1,
    // like the early return.
    return zip_name_locate(m_Archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
}

// Keeps the result for one index, failures included, so MemberSize followed by ReadFile on the
// same member asks the library once. The archive is open read-only, so the kept value does not go
// stale. Callers pass an index of 0 or more; -1 marks the empty cache.
bool ZipReader::Stat(qint64 index, qint64& size)
{
    if (index != m_StatIndex) {
        m_StatIndex = index;
        zip_stat_t st;
        zip_stat_init(&st);
        // A size above INT64_MAX would turn negative in the cast and pass the callers' limit
        // tests, so it counts as a failure.
        m_StatOk = zip_stat_index(m_Archive, static_cast<zip_uint64_t>(index), 0, &st) == 0
                   && (st.valid & ZIP_STAT_SIZE) && st.size <= static_cast<zip_uint64_t>(INT64_MAX);
        m_StatSize = m_StatOk ? static_cast<qint64>(st.size) : 0;
    }
    size = m_StatSize;
    return m_StatOk;
}

qint64 ZipReader::MemberSize(const QString& name)
{
    const qint64 index = Locate(name);
    qint64 size = 0;
    if (index < 0 || !Stat(index, size))
        return -1;
    return size;
}

// An empty member also gives an empty array. Only `error` tells it from a failure, and success
// leaves `error` as it was, so pass in an empty string.
QByteArray ZipReader::ReadFile(const QString& name, qint64 limit, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    const qint64 index = Locate(name);
    qint64 size = 0;
    if (index < 0 || !Stat(index, size))
        return fail(QStringLiteral("%1 is missing from the bundle").arg(name));
    if (size > limit)
        return fail(QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit));
    zip_file_t* file = zip_fopen_index(m_Archive, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return fail(QStringLiteral("%1 cannot be read: %2").arg(name, QString::fromUtf8(zip_strerror(m_Archive))));
    QByteArray out;
    QByteArray chunk(static_cast<int>(kZipChunk), Qt::Uninitialized);
    bool ok = true;
    QString why;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
        if (got < 0) {
            ok = false;
            why = QStringLiteral("%1 cannot be inflated: %2").arg(name, QString::fromUtf8(zip_file_strerror(file)));
            break;
        }
        if (got == 0)
            break;
        // Tested before appending, so `out` never exceeds the limit: with 20000, the first 10240
        // bytes fit, and a second full chunk would make 20480 and ends the loop.
        if (out.size() + got > limit) {
            ok = false;
            why = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit);
            break;
        }
        out.append(chunk.constData(), static_cast<int>(got));
    }
    zip_fclose(file);
    if (!ok)
        return fail(why);
    return out;
}

bool ZipReader::ExtractFile(const QString& name, const QString& target, qint64 limit, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const qint64 index = Locate(name);
    qint64 size = 0;
    if (index < 0 || !Stat(index, size))
        return fail(QStringLiteral("%1 is missing from the bundle").arg(name));
    if (size > limit)
        return fail(QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit));
    const QFileInfo targetInfo(target);
    QStorageInfo storage(targetInfo.absolutePath());
    // An unknown volume or a negative free space skips this test; a full disk then shows up as a
    // write error.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < size)
        return fail(QStringLiteral("not enough free space for %1 in %2").arg(name, targetInfo.absolutePath()));
    zip_file_t* file = zip_fopen_index(m_Archive, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return fail(QStringLiteral("%1 cannot be read: %2").arg(name, QString::fromUtf8(zip_strerror(m_Archive))));
    // Written beside the target and renamed at the end, so that a failed or
    // oversized member leaves no partial file and an existing file its bytes.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        zip_fclose(file);
        return fail(QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    }
    QByteArray chunk(static_cast<int>(kZipChunk) * 16, Qt::Uninitialized);
    qint64 total = 0;
    QString why;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
        if (got < 0) {
            why = QStringLiteral("%1 cannot be inflated: %2").arg(name, QString::fromUtf8(zip_file_strerror(file)));
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > limit) {
            why = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(limit);
            break;
        }
        if (out.write(chunk.constData(), got) != got) {
            why = QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString());
            break;
        }
    }
    zip_fclose(file);
    if (!why.isEmpty()) {
        out.cancelWriting();
        return fail(why);
    }
    if (!out.commit())
        return fail(QStringLiteral("%1 cannot be written: %2").arg(target, out.errorString()));
    return true;
}

bool ZipReader::SameAsFile(const QString& name, const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const qint64 index = Locate(name);
    qint64 size = 0;
    if (index < 0 || !Stat(index, size) || size == 0 || size != info.size())
        return false;
    QFile local(path);
    if (!local.open(QIODevice::ReadOnly))
        return false;
    zip_file_t* file = zip_fopen_index(m_Archive, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return false;
    QByteArray a(static_cast<int>(kZipChunk), Qt::Uninitialized);
    QByteArray b(static_cast<int>(kZipChunk), Qt::Uninitialized);
    bool same = true;
    qint64 left = size;
    // A size of 25000 is compared as 10240, 10240 and 4520 bytes.
    while (left > 0) {
        const qint64 want = qMin(left, kZipChunk);
        const zip_int64_t got = zip_fread(file, a.data(), static_cast<zip_uint64_t>(want));
        if (got != want || local.read(b.data(), want) != want || memcmp(a.constData(), b.constData(), static_cast<size_t>(want)) != 0) {
            same = false;
            break;
        }
        left -= want;
    }
    if (same) {
        // The member must end where its stated size says.
        char extra;
        // An answer of 1 means more data than stated and -1 a read error; either one makes the two
        // count as different.
        if (zip_fread(file, &extra, 1) != 0)
            same = false;
    }
    zip_fclose(file);
    return same;
}
