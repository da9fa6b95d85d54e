/*
 * Reads two binary layouts of galvo correction file and delivers their tables as 16-bit
 * sign-magnitude entries. SetPath only remembers the path; the first IsValid reads the header, and
 * the first GetTables reads the tables, relying on the format_ and hasTables_ that the header left
 * behind. Results are kept until the next Reset. A file that cannot be opened, or whose opening
 * bytes match neither layout, is not remembered as read, so the next call tries it again.
 */
#include "galvo/correctionfile.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The header never needs more than this; the file's own sizes are not trusted.
constexpr qint64 kHeaderBytes = 1024;

constexpr char kFormat2Magic[] = "JCZ_COR_2_1";
constexpr char kFormat1Magic[] = "LMC1COR_1.0";  // stored as UTF-16LE

// Byte offsets from the start of the file. The header fields end at byte 384 at the latest, well
// inside kHeaderBytes.
constexpr int kFormat2ScaleOffset = 28;
constexpr int kFormat1DistortionOffset = 40;
constexpr int kFormat1TableFlagsOffset = 360;
constexpr int kFormat1ScaleOffset = 368;
constexpr int kFormat1FieldSizeOffset = 376;
constexpr int kFormat2TablesOffset = 36;
constexpr int kFormat1TablesOffset = 528;
// 68128 - 528 leaves 67600 bytes, which is 4225 pairs of 8-byte doubles.
constexpr qint64 kFormat1FileSize = 68128;

// Opens a regular file for reading without waiting: a pipe, a device or a
// folder named as a correction file is refused, never read. `size` gets the
// file's size.
bool OpenRegularFile(const QString &path, QFile &file, qint64 &size)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the very one that is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    size = qint64(info.st_size);
    // Once this succeeds the QFile owns the descriptor and closes it; on failure it has to be
    // closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// A correction as a sign-magnitude table entry; `clamped` is set when its
// size did not fit.
uint16_t TableEntry(long long c, bool &clamped)
{
    // In long long the smallest 32-bit value can be negated without overflow.
    long long size = c < 0 ? -c : c;
    if (size > CorrectionFile::kMaxMagnitude) {
        size = CorrectionFile::kMaxMagnitude;
        clamped = true;
    }
    // The top bit holds the sign and the rest the size: 5 becomes 0x0005, -5 becomes 0x8005 and 0
    // is 0x0000.
    return uint16_t(c < 0 ? 0x8000 + size : size);
}

// Little-endian reads that report false when the bytes are not all there.
bool ReadLeBytes(const QByteArray &data, int offset, unsigned char *out, int size)
{
    if (offset < 0 || data.size() < offset + size)
        return false;
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<unsigned char>(data[offset + i]);
    return true;
}

bool ReadLeDouble(const QByteArray &data, int offset, double *value)
{
    unsigned char b[8];
    if (!ReadLeBytes(data, offset, b, 8))
        return false;
    uint64_t bits = 0;
    // Starts at the highest byte, so the result does not depend on the machine's own byte order.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[i];
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool ReadLeInt32(const QByteArray &data, int offset, int32_t *value)
{
    unsigned char b[4];
    if (!ReadLeBytes(data, offset, b, 4))
        return false;
    const uint32_t bits = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                          (uint32_t(b[3]) << 24);
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool StartsWithFormat2Magic(const QByteArray &data)
{
    const int n = int(sizeof kFormat2Magic) - 1;
    return data.size() >= n && std::memcmp(data.constData(), kFormat2Magic, n) == 0;
}

bool StartsWithFormat1Magic(const QByteArray &data)
{
    const int n = int(sizeof kFormat1Magic) - 1;
    // Each of the 11 characters takes two bytes, the second one zero, so 22 bytes are needed.
    if (data.size() < 2 * n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (data[2 * i] != kFormat1Magic[i] || data[2 * i + 1] != '\0')
            return false;
    }
    return true;
}

}  // namespace

CorrectionFile::CorrectionFile()
{
    Reset();
}

void CorrectionFile::Reset()
{
    // -1 marks the scale, field size and format as unknown.
    scaleValue_ = -1.0;
    fieldSize_ = -1.0;
    galvo1Skew_ = 1.0;
    galvo2Skew_ = 1.0;
    galvo1Trapezoid_ = 1.0;
    galvo2Trapezoid_ = 1.0;
    galvo1Bulge_ = 1.0;
    galvo2Bulge_ = 1.0;
    path_.clear();
    headerRead_ = false;
    tablesRead_ = false;
    valid_ = false;
    hasTables_ = false;
    format_ = -1;
    xTable_.clear();
    yTable_.clear();
}

void CorrectionFile::SetPath(const QString &path)
{
    // Reset clears path_ too, so it has to run before the new path is stored.
    Reset();
    path_ = path;
}

bool CorrectionFile::IsValid()
{
    if (path_.isEmpty())
        return false;
    if (!headerRead_)
        ReadHeader();
    return valid_;
}

bool CorrectionFile::HasTables()
{
    return IsValid() && hasTables_;
}

bool CorrectionFile::GetTables(std::vector<uint16_t> &xTable, std::vector<uint16_t> &yTable)
{
    if (!HasTables())
        return false;
    if (!tablesRead_)
        ReadTables();
    // ReadTables returns nothing; tablesRead_ alone tells whether it succeeded. The caller's
    // vectors are left untouched on failure.
    if (!tablesRead_)
        return false;
    xTable = xTable_;
    yTable = yTable_;
    return true;
}

void CorrectionFile::ReadTables()
{
    QFile file;
    qint64 size = 0;
    if (!OpenRegularFile(path_, file, size))
        return;
    if (size > kMaxFileSize) {
        qWarning().noquote() << QStringLiteral("Correction file \"%1\": %2 bytes is too large for a table file")
                                    .arg(path_)
                                    .arg(size);
        return;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray data = file.read(kMaxFileSize + 1);
    file.close();
    if (data.size() > kMaxFileSize)
        return;

    // Filled locally and moved into the members only at the end, so a read that stops halfway
    // leaves no partial tables behind.
    std::vector<uint16_t> x(size_t(kEntryCount), 0);
    std::vector<uint16_t> y(size_t(kEntryCount), 0);
    bool clamped = false;
    if (format_ == 2) {
        // A short file leaves its missing entries 0.
        for (int i = 0; i < kEntryCount; ++i) {
            int32_t cx = 0;
            int32_t cy = 0;
            // Entry i is a pair of 4-byte integers, x then y: entry 1 has x at byte 44 and y at
            // 48.
            const int at = kFormat2TablesOffset + 8 * i;
            if (!ReadLeInt32(data, at, &cx) || !ReadLeInt32(data, at + 4, &cy))
                break;
            x[size_t(i)] = TableEntry(cx, clamped);
            y[size_t(i)] = TableEntry(cy, clamped);
        }
    } else if (format_ == 1) {
        // Unlike the other layout, this one must have its exact size; a short file is refused, not
        // padded with zeros.
        if (data.size() != kFormat1FileSize)
            return;
        int32_t flag1 = 0;
        int32_t flag2 = 0;
        // The flags are read again because the file is opened afresh here and may have changed
        // since its header was read.
        if (!ReadLeInt32(data, kFormat1TableFlagsOffset, &flag1) ||
            !ReadLeInt32(data, kFormat1TableFlagsOffset + 4, &flag2) || (flag1 == 0 && flag2 == 0))
            return;
        for (int i = 0; i < kEntryCount; ++i) {
            double cx = 0.0;
            double cy = 0.0;
            // Pairs of 8-byte doubles: entry 2 has x at byte 560 and y at 568.
            const int at = kFormat1TablesOffset + 16 * i;
            if (!ReadLeDouble(data, at, &cx) || !ReadLeDouble(data, at + 8, &cy))
                return;
            if (!std::isfinite(cx) || !std::isfinite(cy)) {
                // Not a measured correction: the file is not one to use.
                qWarning().noquote() << QStringLiteral("Correction file \"%1\": entry %2 is not a number")
                                            .arg(path_)
                                            .arg(i);
                // headerRead_ stays true, so IsValid reports false from now on until a path is set
                // again.
                valid_ = false;
                hasTables_ = false;
                return;
            }
            // Toward zero, kept far inside the integer range first.
            const double limit = double(kMaxMagnitude) + 1.0;
            x[size_t(i)] = TableEntry((long long)std::trunc(std::fmax(-limit, std::fmin(limit, cx))), clamped);
            y[size_t(i)] = TableEntry((long long)std::trunc(std::fmax(-limit, std::fmin(limit, cy))), clamped);
        }
    } else {
        return;
    }
    // One warning for the whole file, however many entries were cut.
    if (clamped) {
        qWarning().noquote() << QStringLiteral("Correction file \"%1\": corrections larger than %2 were cut to it")
                                    .arg(path_)
                                    .arg(kMaxMagnitude);
    }
    xTable_ = std::move(x);
    yTable_ = std::move(y);
    tablesRead_ = true;
}

void CorrectionFile::ReadHeader()
{
    QFile file;
    qint64 size = 0;
    if (!OpenRegularFile(path_, file, size))
        return;
    const QByteArray data = file.read(kHeaderBytes);
    file.close();

    if (StartsWithFormat2Magic(data)) {
        double v = 0.0;
        // Set before the scale is checked, so a file with a bad scale is not read again on every
        // call.
        headerRead_ = true;
        format_ = 2;
        // A header too short to hold the scale value counts like a bad scale.
        if (!ReadLeDouble(data, kFormat2ScaleOffset, &v) || !(v >= 5.0)) {
            scaleValue_ = -1.0;
            return;
        }
        scaleValue_ = v;
        // A scale of 512 gives a field of 65536 / 512 = 128.
        fieldSize_ = 65536.0 / v;
        valid_ = true;
        hasTables_ = true;
        tablesRead_ = false;
        return;
    }

    if (StartsWithFormat1Magic(data)) {
        double values[6];
        int32_t flag1 = 0;
        int32_t flag2 = 0;
        double scale = 0.0;
        double fieldSize = 0.0;
        headerRead_ = true;
        format_ = 1;
        // A truncated header is not a usable correction: it stays invalid
        // rather than exposing half-read values.
        for (int i = 0; i < 6; ++i) {
            if (!ReadLeDouble(data, kFormat1DistortionOffset + 8 * i, &values[i]))
                return;
        }
        if (!ReadLeInt32(data, kFormat1TableFlagsOffset, &flag1) ||
            !ReadLeInt32(data, kFormat1TableFlagsOffset + 4, &flag2) ||
            !ReadLeDouble(data, kFormat1ScaleOffset, &scale) ||
            !ReadLeDouble(data, kFormat1FieldSizeOffset, &fieldSize))
            return;
        // The six doubles come as bulge, skew and trapezoid, each for galvo 1 and then galvo 2.
        // They are stored only after every read above has succeeded.
        galvo1Bulge_ = values[0];
        galvo2Bulge_ = values[1];
        galvo1Skew_ = values[2];
        galvo2Skew_ = values[3];
        galvo1Trapezoid_ = values[4];
        galvo2Trapezoid_ = values[5];
        valid_ = true;
        // Both flags zero means the file is valid but has no tables, so GetTables returns false
        // for it.
        hasTables_ = flag1 != 0 || flag2 != 0;
        tablesRead_ = false;
        scaleValue_ = scale;
        fieldSize_ = fieldSize;
    }
}
