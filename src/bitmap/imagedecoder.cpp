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
#include "foundation/readatmost.h"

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

bool ImageDecoder::DecodeWithQt(const QByteArray& bytes, QImage& image, QString& error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    DecoderWarnings collector;
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPixels) {
        error = QStringLiteral("image of %1 x %2 pixels too large").arg(declared.width()).arg(declared.height());
        return false;
    }
    const bool read = reader.read(&image) && !image.isNull();
    const QStringList warnings = collector.Messages();
    // A file cut short decodes with its missing rows filled in; only the
    // decoder's warning tells. Such a picture is refused, not engraved.
    for (const QString& warning : warnings) {
        if (IsDamageWarning(warning)) {
            error = QStringLiteral("the image data is damaged (%1)").arg(warning.trimmed());
            return false;
        }
    }
    if (!read) {
        const QString qtError = reader.errorString();
        if (!bytes.startsWith("BM") || !BmpReader::Read(bytes, image, error)) {
            if (!bytes.startsWith("BM"))
                error = qtError;
            return false;
        }
    }
    return true;
}

bool ImageDecoder::Decode(const QByteArray& bytes, QImage& out, QString& error, bool grey)
{
    if (bytes.isEmpty()) {
        error = QStringLiteral("no image data");
        return false;
    }
    if (bytes.size() > MaxFileBytes) {
        error = QStringLiteral("image data too large");
        return false;
    }
    QImage image;
    JpegReader::Request request;
    request.grey = grey;
    request.maxPixels = MaxPixels;
    switch (JpegReader::Read(bytes, request, image, error)) {
    case JpegReader::Outcome::Refused:
        return false;
    case JpegReader::Outcome::Decoded:
        break;
    case JpegReader::Outcome::NotHandled:
        if (!DecodeWithQt(bytes, image, error))
            return false;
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
    if (!Decode(bytes, out, error, grey))
        return false;
    if (bytesOut)
        *bytesOut = bytes;
    return true;
}
