#include "foundation/picturecheck.h"

namespace {

quint32 PngBig32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// The bits a PNG pixel takes, by colour type and bit depth; 0 for a
// combination the format does not have (the decoder refuses it).
int PngBitsPerPixel(int colourType, int depth)
{
    switch (colourType) {
    case 0: return depth;
    case 2: return depth * 3;
    case 3: return depth;
    case 4: return depth * 2;
    case 6: return depth * 4;
    default: return 0;
    }
}

// Deflate makes at most 258 bytes of one length code and one distance
// code, each at least a bit: 1032 bytes for every byte it reads.
constexpr qint64 kDeflateMostPerByte = 1032;

} // namespace

PictureCheck::Result PictureCheck::Inspect(const QByteArray& bytes)
{
    Result result;
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        InspectPng(bytes, result);
    else if (bytes.startsWith("\xFF\xD8\xFF"))
        InspectJpeg(bytes, result);
    else if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        InspectGif(bytes, result);
    else if (bytes.startsWith("BM"))
        InspectBmp(bytes, result);
    return result;
}

bool PictureCheck::QtMayRead(const QByteArray& qtFormat)
{
    static const char* const formats[] = {"png", "jpeg", "jpg", "bmp", "gif", "tiff", "tif", "webp"};
    const QByteArray lower = qtFormat.toLower();
    for (const char* format : formats)
        if (lower == format)
            return true;
    return false;
}

QString PictureCheck::EndsEarly(const QSize& declared, const QString& detail)
{
    QString text = declared.isValid()
        ? QStringLiteral("the image data is damaged: it ends before the %1 x %2 pixels it declares")
              .arg(declared.width())
              .arg(declared.height())
        : QStringLiteral("the image data is damaged: it ends before the picture does");
    if (!detail.trimmed().isEmpty())
        text += QStringLiteral(" (%1)").arg(detail.trimmed());
    return text;
}

QString PictureCheck::TooManyPixels(const QSize& declared, qint64 bytes, const char* format)
{
    return QStringLiteral("the picture declares %1 x %2 pixels, more than %3 bytes of %4 can hold")
        .arg(declared.width())
        .arg(declared.height())
        .arg(bytes)
        .arg(QLatin1String(format));
}

// Walks the chunks: each must lie within the bytes present (libpng would
// allocate what a chunk header declares before finding it missing). The
// picture's rows, one filter byte each, must fit what its compressed data
// can make.
void PictureCheck::InspectPng(const QByteArray& bytes, Result& result)
{
    result.format = "png";
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    qint64 at = 8;
    qint64 compressed = 0;
    int bitsPerPixel = 0;
    bool header = false;
    while (at < size) {
        if (size - at < 8) {
            result.refusal = EndsEarly(result.size, QStringLiteral("a chunk header is cut off"));
            return;
        }
        const quint32 length = PngBig32(d + at);
        const QByteArray type(reinterpret_cast<const char*>(d + at + 4), 4);
        // Length, type, data and CRC.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - at) {
            result.refusal = EndsEarly(result.size, QStringLiteral("its \"%1\" chunk of %2 bytes runs past the end of "
                                                                   "the file's %3 bytes")
                                                        .arg(QString::fromLatin1(type.toPercentEncoding()))
                                                        .arg(length)
                                                        .arg(size));
            return;
        }
        if (!header) {
            // The first chunk is the header; a file without one is left to
            // the decoder, which refuses it.
            if (type != "IHDR" || length < 13)
                return;
            const qint64 w = PngBig32(d + at + 8);
            const qint64 h = PngBig32(d + at + 12);
            if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
                return;
            result.size = QSize(int(w), int(h));
            bitsPerPixel = PngBitsPerPixel(d[at + 17], d[at + 16]);
            header = true;
        } else if (type == "IDAT") {
            compressed += length;
        } else if (type == "IEND") {
            break;
        }
        at += qint64(length) + 12;
    }
    if (!header || bitsPerPixel == 0)
        return;
    const qint64 rowBytes = 1 + (qint64(result.size.width()) * bitsPerPixel + 7) / 8;
    // Interlaced rows take more bytes, never fewer.
    const qint64 most = (compressed + 1) * kDeflateMostPerByte;
    if (rowBytes > most / result.size.height())
        result.refusal = TooManyPixels(result.size, compressed, "compressed PNG data");
}
