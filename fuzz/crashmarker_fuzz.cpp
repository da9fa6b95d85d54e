// libFuzzer target: any bytes as the crash marker and the report it names,
// read at the next start. Whatever they hold, the marker is gone afterwards,
// at most 16 frame names come back, and a report that does not read as one
// of ours keeps its bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/crashguard.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        abort();
    f.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input up to its first zero byte is the marker's frame lines, the rest
// the report; the first byte chooses a marker that names the report or one
// taken as it stands.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput || size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int cut = bytes.indexOf('\0');
    const QByteArray frames = cut < 0 ? bytes : bytes.left(cut);
    const QByteArray report = cut < 0 ? QByteArray() : bytes.mid(cut + 1);

    QTemporaryDir dir;
    const QString reportPath = dir.filePath(QStringLiteral("Kestrelux_Crash_Log.txt"));
    const QString markerPath = dir.filePath(QStringLiteral("crash.marker"));
    Write(reportPath, report);
    if (data[0] & 1)
        Write(markerPath, "R " + QFile::encodeName(reportPath) + '\n' + frames);
    else
        Write(markerPath, frames);

    const CrashGuard::Previous previous = CrashGuard::TakePreviousCrash(dir.path());
    if (QFile::exists(markerPath))
        abort();
    if (previous.kind == CrashGuard::Previous::None)
        abort();
    if (previous.trace.count(QLatin1Char('\n')) > 15 && previous.kind == CrashGuard::Previous::Report)
        abort();
    if (!previous.reportRead && Read(reportPath) != report)
        abort();
    if (previous.reportRead && !Read(reportPath).startsWith("Crash Log Stack Trace for "))
        abort();
    return 0;
}
