#include "galvo/correctionfile.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace {

// The header never needs more than this; the file's own sizes are not trusted.
constexpr qint64 kHeaderBytes = 1024;

constexpr char kFormat2Magic[] = "JCZ_COR_2_1";
constexpr char kFormat1Magic[] = "LMC1COR_1.0";  // stored as UTF-16LE

constexpr int kFormat2ScaleOffset = 28;
constexpr int kFormat1DistortionOffset = 40;
constexpr int kFormat1TableFlagsOffset = 360;
constexpr int kFormat1ScaleOffset = 368;
constexpr int kFormat1FieldSizeOffset = 376;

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

void CorrectionFile::ReadHeader()
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.read(kHeaderBytes);
    file.close();

    if (StartsWithFormat2Magic(data)) {
        double v = 0.0;
        headerRead_ = true;
        format_ = 2;
        // A header too short to hold the scale value counts like a bad scale.
        if (!ReadLeDouble(data, kFormat2ScaleOffset, &v) || !(v >= 5.0)) {
            scaleValue_ = -1.0;
            return;
        }
        scaleValue_ = v;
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
        galvo1Bulge_ = values[0];
        galvo2Bulge_ = values[1];
        galvo1Skew_ = values[2];
        galvo2Skew_ = values[3];
        galvo1Trapezoid_ = values[4];
        galvo2Trapezoid_ = values[5];
        valid_ = true;
        hasTables_ = flag1 != 0 || flag2 != 0;
        tablesRead_ = false;
        scaleValue_ = scale;
        fieldSize_ = fieldSize;
    }
}
