// The BMP part of the picture check. Qt's reader makes the rows a file cut
// short lacks (black, at full laser power); here the rows the header
// declares must be in the file, and a run-length picture's runs must reach
// its end.

#include "foundation/picturecheck.h"

namespace {

quint32 BmpLittle32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
int BmpLittle16(const uchar* p) { return int(p[0]) | int(p[1]) << 8; }

// Whether the runs from `at` reach the end of the bitmap (its marker, or
// the last row) before the data end. Work in proportion to the bytes.
bool BmpRunsReachTheEnd(const uchar* d, qint64 size, qint64 at, qint64 width, qint64 height, bool fourBit)
{
    qint64 x = 0;
    qint64 y = 0;
    while (y < height) {
        if (at + 2 > size)
            return y == height - 1 && x >= width;
        const int count = d[at];
        const int code = d[at + 1];
        at += 2;
        if (count > 0) {
            x += count;
            continue;
        }
        if (code == 0) { // end of row
            x = 0;
            ++y;
        } else if (code == 1) { // end of bitmap: the rest is left as it is
            return true;
        } else if (code == 2) { // move right and down
            if (at + 2 > size)
                return false;
            x += d[at];
            y += d[at + 1];
            at += 2;
        } else { // `code` pixels as they are, padded to whole words
            const qint64 raw = fourBit ? (code + 1) / 2 : code;
            at += raw + (raw & 1);
            if (at > size)
                return false;
            x += code;
        }
    }
    return true;
}

} // namespace

void PictureCheck::InspectBmp(const QByteArray& bytes, Result& result)
{
    result.format = "bmp";
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 18)
        return; // the decoder refuses it
    const quint32 infoSize = BmpLittle32(d + 14);
    if (infoSize != 12 && (infoSize < 16 || infoSize > 1024))
        return;
    if (14 + qint64(infoSize) > size) {
        result.refusal = EndsEarly(QSize(), QStringLiteral("the header is cut off"));
        return;
    }
    const uchar* info = d + 14;
    qint64 width = 0;
    qint64 height = 0;
    int bpp = 0;
    quint32 compression = 0;
    quint32 colours = 0;
    if (infoSize == 12) {
        width = BmpLittle16(info + 4);
        height = qint16(BmpLittle16(info + 6));
        bpp = BmpLittle16(info + 10);
    } else {
        width = qint32(BmpLittle32(info + 4));
        height = qint32(BmpLittle32(info + 8));
        bpp = BmpLittle16(info + 14);
        if (infoSize >= 20)
            compression = BmpLittle32(info + 16);
        if (infoSize >= 36)
            colours = BmpLittle32(info + 32);
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return;
    result.size = QSize(int(width), int(height));
    // Where the pixels start: after the masks and the colour table, or
    // further where the file header says so.
    qint64 headerEnd = 14 + infoSize;
    if (infoSize == 40 && (compression == 3 || compression == 6))
        headerEnd += compression == 6 ? 16 : 12;
    if (bpp > 0 && bpp <= 8) {
        const qint64 entries = colours ? qMin<qint64>(colours, 256) : (1ll << bpp);
        headerEnd += entries * (infoSize == 12 ? 3 : 4);
    }
    const qint64 offset = BmpLittle32(d + 10);
    const qint64 start = qMax(offset, headerEnd);
    if (compression == 0 || compression == 3 || compression == 6) {
        if (bpp <= 0 || bpp > 64)
            return;
        const qint64 stride = ((width * bpp + 31) / 32) * 4;
        if (start > size || stride > (size - start) / height)
            result.refusal = EndsEarly(result.size);
        return;
    }
    if ((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)) {
        if (width * height > FreePixels + size * RlePixelsPerByte) {
            result.refusal = TooManyPixels(result.size, size, "run-length BMP data");
            return;
        }
        if (start > size || !BmpRunsReachTheEnd(d, size, start, width, height, compression == 2))
            result.refusal = EndsEarly(result.size);
    }
}
