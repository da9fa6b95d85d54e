/*
 * Decodes TGA bytes in stages: the fixed header is parsed and checked, then the colour map and the
 * pixels are walked with one running byte offset. The byte count is held against the declared
 * pixels before the image is allocated. Pixels are numbered in file order, and the header's
 * orientation bits decide where each number lands. The caller's image is assigned only after the
 * last pixel, so a failed read leaves it as it was.
 */
#include "bitmap/tgareader.h"

#include <QVector>

#include "foundation/picturecheck.h"

namespace {

constexpr int kTgaHeaderBytes = 18;

// Low byte first whatever the host's byte order: 0x80 0x02 reads as 128 + 512 = 640.
int TgaLittle16(const uchar* p) { return int(p[0]) | int(p[1]) << 8; }

struct TgaHeader {
    int idLength = 0;
    int mapType = 0;
    int imageType = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int descriptor = 0;

    // Meaningful only once TgaParse has accepted the type, which leaves 1 to 3 and 9 to 11.
    bool RunLength() const { return imageType >= 9; }
    int Kind() const { return imageType & 7; } // 1 colour-mapped, 2 true colour, 3 grey
};

bool TgaParse(const QByteArray& bytes, TgaHeader& h)
{
    if (bytes.size() < kTgaHeaderBytes)
        return false;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    h.idLength = d[0];
    h.mapType = d[1];
    h.imageType = d[2];
    h.mapFirst = TgaLittle16(d + 3);
    h.mapLength = TgaLittle16(d + 5);
    h.mapBits = d[7];
    h.width = TgaLittle16(d + 12);
    h.height = TgaLittle16(d + 14);
    h.bits = d[16];
    h.descriptor = d[17];
    // The low three bits alone would let type 17 pass as kind 1, so the whole type must equal the
    // kind or the kind plus 8.
    if (h.mapType > 1 || (h.Kind() < 1 || h.Kind() > 3) || (h.imageType != h.Kind() && h.imageType != h.Kind() + 8))
        return false;
    switch (h.Kind()) {
    case 1:
        // Here bits is the width of an index into the map, while mapBits is the width of the
        // colours stored in it.
        return h.mapType == 1 && (h.bits == 8 || h.bits == 16)
            && (h.mapBits == 15 || h.mapBits == 16 || h.mapBits == 24 || h.mapBits == 32);
    case 2:
        return h.bits == 15 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    default:
        return h.bits == 8 || h.bits == 16;
    }
}

// A colour of `bits` bits at `p`, as the format stores it (blue first).
QRgb TgaColour(const uchar* p, int bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16: {
        const int v = TgaLittle16(p);
        const int r = (v >> 10) & 31;
        const int g = (v >> 5) & 31;
        const int b = v & 31;
        // Five bits are widened by repeating their top bits below, so that 31 becomes 248 | 7 =
        // 255 and 16 becomes 128 | 4 = 132. A plain shift would never reach full white.
        return qRgba((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2),
                     alpha && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255);
    }
    case 24:
        return qRgb(p[2], p[1], p[0]);
    default:
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}

} // namespace

QSize TgaReader::DeclaredSize(const QByteArray& bytes)
{
    TgaHeader h;
    if (!TgaParse(bytes, h) || h.width <= 0 || h.height <= 0)
        return QSize();
    return QSize(h.width, h.height);
}

bool TgaReader::Read(const QByteArray& bytes, qint64 maxPixels, QImage& out, QString& error)
{
    TgaHeader h;
    if (!TgaParse(bytes, h)) {
        error = QStringLiteral("not a TGA picture this program reads");
        return false;
    }
    const QSize size(h.width, h.height);
    // Multiplied in 64 bits, because two sides of 65535 overflow an int.
    const qint64 pixels = qint64(h.width) * h.height;
    if (pixels <= 0) {
        error = QStringLiteral("the TGA picture declares no pixels");
        return false;
    }
    if (pixels > maxPixels) {
        error = QStringLiteral("image of %1 x %2 pixels too large").arg(h.width).arg(h.height);
        return false;
    }
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 end = bytes.size();
    qint64 at = kTgaHeaderBytes + h.idLength;
    const int pixelBytes = (h.bits + 7) / 8;
    // The colour map, for colour-mapped pictures (and skipped otherwise).
    QVector<QRgb> map;
    // A true-colour or grey file may carry a map too; its bytes must still be stepped over, or the
    // pixels would be read from the wrong place.
    if (h.mapType == 1) {
        const int entryBytes = (h.mapBits + 7) / 8;
        if (at + qint64(h.mapLength) * entryBytes > end) {
            error = PictureCheck::EndsEarly(size, QStringLiteral("the colour map is cut off"));
            return false;
        }
        if (h.Kind() == 1) {
            // Sized from index 0 so that pixel values index it directly: a first entry of 16 and 4
            // entries give 20 slots, with 16 to 19 filled.
            map.resize(h.mapFirst + h.mapLength);
            for (int i = 0; i < h.mapLength; ++i)
                map[h.mapFirst + i] = TgaColour(d + at + qint64(i) * entryBytes, h.mapBits, h.mapBits == 32);
        }
        at += qint64(h.mapLength) * entryBytes;
    }
    // Every pixel takes its bytes uncompressed, and at most 128 pixels come
    // from a run of one pixel: a file too short for that is refused before
    // the picture is allocated.
    const qint64 data = end - at;
    // For uncompressed data this is the only bounds check, as the pixel loop below has none. For
    // run-length data the + 1 allows for the division's remainder: 400 bytes at 24 bits give (400
    // / 4 + 1) * 128 = 12928 pixels at most.
    if (data < 0 || (!h.RunLength() && pixels > data / pixelBytes)
        || (h.RunLength() && pixels > (data / (1 + pixelBytes) + 1) * 128)) {
        error = PictureCheck::EndsEarly(size);
        return false;
    }
    const int alphaBits = h.descriptor & 15;
    const bool grey = h.Kind() == 3;
    // A 16-bit grey pixel is a grey byte followed by an alpha byte. For the other kinds the
    // descriptor must declare alpha bits, otherwise the pixels are made opaque.
    const bool alpha = !grey ? alphaBits > 0 && (h.bits == 32 || h.bits == 16) : h.bits == 16;
    QImage image(h.width, h.height,
                 grey && !alpha ? QImage::Format_Grayscale8 : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (image.isNull()) {
        error = QStringLiteral("not enough memory for %1 x %2 pixels").arg(h.width).arg(h.height);
        return false;
    }
    const bool topDown = h.descriptor & 0x20;
    const bool rightToLeft = h.descriptor & 0x10;
    auto colourOf = [&](const uchar* p) -> QRgb {
        if (h.Kind() == 1) {
            const int index = h.bits == 8 ? p[0] : TgaLittle16(p);
            // An index beyond the map gives black instead of a read outside it.
            return index < map.size() ? map.at(index) : qRgb(0, 0, 0);
        }
        if (grey)
            return qRgba(p[0], p[0], p[0], alpha ? p[1] : 255);
        return TgaColour(p, h.bits, alpha);
    };
    auto put = [&](qint64 n, QRgb c) {
        const int y = int(n / h.width);
        int x = int(n % h.width);
        if (rightToLeft)
            x = h.width - 1 - x;
        uchar* row = image.scanLine(topDown ? y : h.height - 1 - y);
        if (image.format() == QImage::Format_Grayscale8)
            row[x] = uchar(qRed(c));
        else
            reinterpret_cast<QRgb*>(row)[x] = c;
    };
    qint64 n = 0;
    while (n < pixels) {
        if (!h.RunLength()) {
            put(n++, colourOf(d + at));
            at += pixelBytes;
            continue;
        }
        if (at >= end) {
            error = PictureCheck::EndsEarly(size);
            return false;
        }
        const int packet = d[at++];
        // The low seven bits hold the count less one, so 0x83 is a run of 4. Cutting the count to
        // the pixels left keeps a long last packet inside the picture, and packets may cross row
        // ends because n runs on through them.
        const qint64 count = qMin<qint64>((packet & 127) + 1, pixels - n);
        // A run stores one pixel however long it is; a raw packet stores each of its pixels.
        const qint64 need = packet & 128 ? pixelBytes : count * pixelBytes;
        if (at + need > end) {
            error = PictureCheck::EndsEarly(size);
            return false;
        }
        if (packet & 128) {
            const QRgb c = colourOf(d + at);
            for (qint64 i = 0; i < count; ++i)
                put(n++, c);
        } else {
            for (qint64 i = 0; i < count; ++i)
                put(n++, colourOf(d + at + i * pixelBytes));
        }
        at += need;
    }
    out = std::move(image);
    return true;
}
