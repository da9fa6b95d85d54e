/*
 * Decodes a BMP held in memory into a QImage. Read goes through signature, info header, channel
 * masks, palette and pixel rows, and tests that each part lies inside the buffer before reading
 * it. The row loop has no bounds tests of its own and relies on the stride check ahead of it. On
 * failure only error is set; out is assigned at the very end, so the caller's image stays as it
 * was.
 */
#include "bitmap/bmpreader.h"

#include <QVector>
#include <cstdint>

namespace {

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters.
quint32 U32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 U16(const uchar* p) { return quint16(p[0] | p[1] << 8); }

// A channel's place in a pixel, from its bit-field mask: the lowest set
// bit and the run of set bits from there (bits above a gap are ignored).
// Every mask, 0xFFFFFFFF included, is read in at most 32 steps.
struct BmpChannel {
    int shift = 0;
    quint32 maximum = 0; // 0: the channel is absent and reads as 255

    explicit BmpChannel(quint32 mask)
    {
        if (mask == 0)
            return;
        // For 0x03e0 this stops at shift 5 and the next loop counts five bits, which makes maximum
        // 31.
        while (shift < 31 && !((mask >> shift) & 1u))
            ++shift;
        int width = 0;
        while (shift + width < 32 && ((mask >> (shift + width)) & 1u))
            ++width;
        // Shifting a 32-bit value by 32 is undefined, so a full mask gets its maximum directly.
        maximum = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    }

    // The channel of `pixel`, widened to 8 bits.
    int Of(quint32 pixel) const
    {
        if (maximum == 0)
            return 255;
        const quint32 value = (pixel >> shift) & maximum;
        // Half the maximum is added to round: with maximum 31, value 16 gives (4080 + 15) / 31 =
        // 132. Wide masks need the 64-bit product.
        return int((quint64(value) * 255u + maximum / 2) / maximum);
    }
};

} // namespace

bool BmpReader::Read(const QByteArray& bytes, QImage& out, QString& error)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    // 26 bytes are the 14-byte file header plus the smallest info header of 12, so the two reads
    // below stay inside the buffer.
    if (size < 26 || d[0] != 'B' || d[1] != 'M') {
        error = QStringLiteral("not a BMP file");
        return false;
    }
    const quint32 pixelOffset = U32(d + 10);
    const quint32 infoSize = U32(d + 14);
    if (infoSize != 12 && (infoSize < 40 || infoSize > 1024)) {
        error = QStringLiteral("unknown BMP header size %1").arg(infoSize);
        return false;
    }
    if (14 + qint64(infoSize) > size) {
        error = QStringLiteral("truncated BMP header");
        return false;
    }
    qint64 width = 0;
    qint64 height = 0;
    int bpp = 0;
    quint32 compression = 0;
    quint32 colours = 0;
    qint32 dpmX = 0;
    qint32 dpmY = 0;
    const uchar* info = d + 14;
    if (infoSize == 12) {
        width = U16(info + 4);
        height = qint16(U16(info + 6));
        bpp = U16(info + 10);
    } else {
        width = qint32(U32(info + 4));
        height = qint32(U32(info + 8));
        bpp = U16(info + 14);
        compression = U32(info + 16);
        dpmX = qint32(U32(info + 24));
        dpmY = qint32(U32(info + 28));
        colours = U32(info + 32);
    }
    const bool topDown = height < 0;
    // In 64 bits even -2147483648 can be negated without overflow; the size check then refuses it.
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) {
        error = QStringLiteral("bad BMP size %1 x %2").arg(width).arg(height);
        return false;
    }
    quint32 masks[4] = {0, 0, 0, 0};
    if (compression == 3 || compression == 6) {
        // Bit fields follow a 40-byte header, or sit inside a larger one.
        const qint64 at = 14 + 40;
        if (at + 12 > size) {
            error = QStringLiteral("truncated BMP masks");
            return false;
        }
        masks[0] = U32(d + at);
        masks[1] = U32(d + at + 4);
        masks[2] = U32(d + at + 8);
        // After a 40-byte header with method 3, the bytes behind the three masks may already be
        // palette or pixels, so they are not taken as an alpha mask.
        if ((compression == 6 || infoSize >= 56) && at + 16 <= size)
            masks[3] = U32(d + at + 12);
    } else if (compression != 0) {
        error = QStringLiteral("compressed BMP (method %1) not supported").arg(compression);
        return false;
    } else if (bpp == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else if (bpp == 32) {
        // masks[3] stays 0, so the fourth byte of these pixels is ignored and the image is opaque.
        masks[0] = 0x00ff0000;
        masks[1] = 0x0000ff00;
        masks[2] = 0x000000ff;
    }
    // Must precede the palette, whose default size is 1 << bpp, and the row loop, whose last
    // branch reads four bytes for any depth it does not name.
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        error = QStringLiteral("BMP depth %1 not supported").arg(bpp);
        return false;
    }
    QVector<QRgb> palette;
    if (bpp <= 8) {
        const int entrySize = infoSize == 12 ? 3 : 4;
        // A stored count of 0 means a full palette, such as 16 entries for 4 bits. Larger counts
        // are cut to 256, as an index has at most 8 bits.
        qint64 count = colours ? colours : (1u << bpp);
        if (count > 256)
            count = 256;
        const qint64 at = 14 + infoSize;
        if (at + count * entrySize > size) {
            error = QStringLiteral("truncated BMP palette");
            return false;
        }
        for (qint64 i = 0; i < count; ++i) {
            const uchar* e = d + at + i * entrySize;
            palette.append(qRgb(e[2], e[1], e[0]));
        }
    }
    // Rows are padded to 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    const qint64 stride = ((width * bpp + 31) / 32) * 4;
    // Covers the reads of the row loop. At the largest sides and 32 bits, stride * height reaches
    // 2^32, hence the 64-bit arithmetic.
    if (qint64(pixelOffset) + stride * height > size) {
        error = QStringLiteral("truncated BMP pixel data");
        return false;
    }
    const bool alpha = masks[3] != 0;
    const BmpChannel red(masks[0]);
    const BmpChannel green(masks[1]);
    const BmpChannel blue(masks[2]);
    const BmpChannel opacity(masks[3]);
    QImage image(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        error = QStringLiteral("out of memory");
        return false;
    }
    for (qint64 row = 0; row < height; ++row) {
        const uchar* src = d + pixelOffset + stride * row;
        // File row 0 is the bottom line of the picture unless the height was negative.
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(int(topDown ? row : height - 1 - row)));
        for (qint64 x = 0; x < width; ++x) {
            QRgb c = qRgb(0, 0, 0);
            if (bpp <= 8) {
                const qint64 bit = x * bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 gives bit 4 and a
                // shift of 8 - 4 - 4 = 0, the low half of byte 0. An index past a short palette
                // becomes black.
                const int index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
                c = index < palette.size() ? palette.at(index) : qRgb(0, 0, 0);
            } else if (bpp == 24) {
                const uchar* p = src + x * 3;
                c = qRgb(p[2], p[1], p[0]);
            } else {
                const quint32 pixel = bpp == 16 ? U16(src + x * 2) : U32(src + x * 4);
                c = qRgba(red.Of(pixel), green.Of(pixel), blue.Of(pixel), alpha ? opacity.Of(pixel) : 255);
            }
            dst[x] = c;
        }
    }
    if (dpmX > 0)
        image.setDotsPerMeterX(dpmX);
    if (dpmY > 0)
        image.setDotsPerMeterY(dpmY);
    out = image;
    return true;
}
