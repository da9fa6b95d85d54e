#include "bitmap/imagedecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

#include "bitmap/bmpreader.h"
#include "bitmap/decoderwarnings.h"
#include "bitmap/exifresolution.h"
#include "bitmap/jpegreader.h"
#include "bitmap/tgareader.h"
#include "foundation/picturecheck.h"
#include "foundation/readatmost.h"

namespace {

QString TooLarge(const QSize& size)
{
    return QStringLiteral("image of %1 x %2 pixels too large").arg(size.width()).arg(size.height());
}

} // namespace

bool ImageDecoder::IsDamageWarning(const QString& warning)
{
    // libjpeg: "Corrupt JPEG data: premature end of data segment";
    // libpng: "Read Error", "Not enough image data"; GIF/TIFF readers:
    // "truncated" or "premature end".
    static const char* const signs[] = {"premature end", "read error", "not enough image data", "truncated"};
    for (const char* sign : signs)
        if (warning.contains(QLatin1String(sign), Qt::CaseInsensitive))
            return true;
    return false;
}

QByteArray ImageDecoder::FormatHint(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower().toLatin1();
}

bool ImageDecoder::IsTga(const QByteArray& bytes, const QByteArray& formatHint)
{
    // A TGA file has no signature: the extension says what it is, unless
    // the bytes carry another format's own.
    return (formatHint == "tga" || formatHint == "targa") && !bytes.startsWith("\x89PNG")
        && !bytes.startsWith("\xFF\xD8\xFF") && !bytes.startsWith("GIF8") && !bytes.startsWith("BM");
}

bool ImageDecoder::DecodeWithQt(const QByteArray& bytes, const Request& request, QImage& image, QString& error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Only the formats whose structure is checked, or whose reader refuses
    // data cut short: an icon may wrap a PNG the check never saw.
    const QByteArray format = reader.format();
    if (!format.isEmpty() && !PictureCheck::QtMayRead(format)) {
        error = QStringLiteral("pictures of the format \"%1\" are not read").arg(QString::fromLatin1(format));
        return false;
    }
    DecoderWarnings collector;
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > request.maxPixels) {
        error = TooLarge(declared);
        return false;
    }
    const bool read = reader.read(&image) && !image.isNull();
    const QStringList warnings = collector.Messages();
    // A file cut short decodes with its missing rows filled in; only the
    // decoder's warning tells. Such a picture is refused, not engraved.
    for (const QString& warning : warnings) {
        if (IsDamageWarning(warning)) {
            image = QImage();
            error = PictureCheck::EndsEarly(declared, warning);
            return false;
        }
    }
    if (!read) {
        const QString qtError = reader.errorString();
        if (!bytes.startsWith("BM") || !BmpReader::Read(bytes, image, error)) {
            if (!bytes.startsWith("BM"))
                error = qtError;
            image = QImage();
            return false;
        }
    }
    // A decoder that disagrees with its own header is held to the bound too.
    if (qint64(image.width()) * image.height() > request.maxPixels) {
        error = TooLarge(image.size());
        image = QImage();
        return false;
    }
    return true;
}

bool ImageDecoder::Probe(const QByteArray& bytes, const QByteArray& formatHint, QSize& declared, QString& error)
{
    declared = QSize();
    if (bytes.isEmpty() || bytes.size() > MaxFileBytes) {
        error = bytes.isEmpty() ? QStringLiteral("no image data") : QStringLiteral("image data too large");
        return false;
    }
    const PictureCheck::Result facts = PictureCheck::Inspect(bytes);
    declared = facts.size;
    if (facts.Refused()) {
        error = facts.refusal;
        return false;
    }
    if (!declared.isValid() && IsTga(bytes, formatHint))
        declared = TgaReader::DeclaredSize(bytes);
    if (!declared.isValid() && facts.format.isEmpty()) {
        // Formats the check does not read: their decoder's header reader.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (PictureCheck::QtMayRead(reader.format()))
            declared = reader.size();
    }
    if (!declared.isValid()) {
        error = QStringLiteral("the picture's size cannot be read");
        return false;
    }
    return true;
}

bool ImageDecoder::Decode(const QByteArray& bytes, QImage& out, QString& error, bool grey)
{
    Request request;
    request.grey = grey;
    return Decode(bytes, request, out, error);
}

bool ImageDecoder::Decode(const QByteArray& bytes, const Request& request, QImage& out, QString& error)
{
    if (bytes.isEmpty()) {
        error = QStringLiteral("no image data");
        return false;
    }
    if (bytes.size() > MaxFileBytes) {
        error = QStringLiteral("image data too large");
        return false;
    }
    // The structure first: no decoder sees a file that would make it
    // allocate or work beyond what its bytes can hold.
    // Over the bound is said first, whatever else is wrong.
    const PictureCheck::Result facts = PictureCheck::Inspect(bytes);
    if (facts.size.isValid() && qint64(facts.size.width()) * facts.size.height() > request.maxPixels) {
        error = TooLarge(facts.size);
        return false;
    }
    if (facts.Refused()) {
        error = facts.refusal;
        return false;
    }
    QImage image;
    JpegReader::Request jpeg;
    jpeg.grey = request.grey;
    jpeg.maxPixels = request.maxPixels;
    switch (JpegReader::Read(bytes, jpeg, image, error)) {
    case JpegReader::Outcome::Refused:
        return false;
    case JpegReader::Outcome::Decoded:
        break;
    case JpegReader::Outcome::NotHandled:
        if (IsTga(bytes, request.formatHint)) {
            if (!TgaReader::Read(bytes, request.maxPixels, image, error))
                return false;
        } else if (!DecodeWithQt(bytes, request, image, error)) {
            return false;
        }
        break;
    }
    double dpmX = 0.0;
    double dpmY = 0.0;
    // Values beyond any real device are ignored rather than overflowing.
    if (ExifResolution::Read(bytes, dpmX, dpmY) && dpmX >= 1.0 && dpmY >= 1.0 && dpmX < 1e8
        && dpmY < 1e8) {
        image.setDotsPerMeterX(int(std::lround(dpmX)));
        image.setDotsPerMeterY(int(std::lround(dpmY)));
    }
    out = std::move(image);
    return true;
}

bool ImageDecoder::DecodeFile(const QString& path, QImage& out, QString& error, QByteArray* bytesOut, bool grey)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("the file does not exist");
        return false;
    }
    if (!info.isFile()) {
        error = info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
        return false;
    }
    if (info.size() > MaxFileBytes) {
        error = QStringLiteral("the file is larger than %1 MiB").arg(MaxFileBytes / (1024 * 1024));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const QByteArray bytes = ReadAtMost(file, MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    file.close();
    Request request;
    request.grey = grey;
    request.formatHint = FormatHint(path);
    if (!Decode(bytes, request, out, error))
        return false;
    if (bytesOut)
        *bytesOut = bytes;
    return true;
}
