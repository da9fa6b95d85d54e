#include "bitmap/imagedecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <cmath>

#include "bitmap/bmpreader.h"
#include "bitmap/exifresolution.h"

bool ImageDecoder::Decode(const QByteArray& bytes, QImage& out, QString& error)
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
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > MaxPixels) {
        error = QStringLiteral("image of %1 x %2 pixels too large").arg(declared.width()).arg(declared.height());
        return false;
    }
    if (!reader.read(&image) || image.isNull()) {
        const QString qtError = reader.errorString();
        if (!bytes.startsWith("BM") || !BmpReader::Read(bytes, image, error)) {
            if (!bytes.startsWith("BM"))
                error = qtError;
            return false;
        }
    }
    double dpmX = 0.0;
    double dpmY = 0.0;
    // Values beyond any real device are ignored rather than overflowing.
    if (ExifResolution::Read(bytes, dpmX, dpmY) && dpmX >= 1.0 && dpmY >= 1.0 && dpmX < 1e8
        && dpmY < 1e8) {
        image.setDotsPerMeterX(int(std::lround(dpmX)));
        image.setDotsPerMeterY(int(std::lround(dpmY)));
    }
    out = image;
    return true;
}
