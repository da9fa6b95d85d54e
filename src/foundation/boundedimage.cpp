#include "foundation/boundedimage.h"

#include <QBuffer>
#include <QImageReader>

#include "foundation/picturecheck.h"
#include "foundation/readatmost.h"

namespace {

// The most bytes a picture within the side bound may take: 16-bit RGBA
// stored without compression, with room for its chunks.
qint64 MostPictureBytes(int maxSide)
{
    return qint64(maxSide) * (qint64(maxSide) * 8 + 1) + (1 << 20);
}

} // namespace

QImage ReadBoundedImage(QIODevice* device, const QByteArray& format, const QString& what, QString* error, int maxSide)
{
    if (!device) {
        if (error)
            *error = QStringLiteral("%1 cannot be read").arg(what);
        return QImage();
    }
    const QByteArray bytes = ReadAtMost(*device, MostPictureBytes(maxSide) + 1);
    return ReadBoundedImage(bytes, format, what, error, maxSide);
}

QImage ReadBoundedImage(const QByteArray& bytes, const QByteArray& format, const QString& what, QString* error,
                        int maxSide)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    if (bytes.size() > MostPictureBytes(maxSide))
        return fail(QStringLiteral("%1 is larger than a picture of %2 x %2 pixels can be").arg(what).arg(maxSide));
    // The picture's structure before any decoder sees it: a chunk header
    // alone can make libpng allocate gigabytes, and Qt's BMP and GIF readers
    // fill in rows a file cut short lacks.
    const PictureCheck::Result facts = PictureCheck::Inspect(bytes);
    if (facts.size.isValid() && (facts.size.width() > maxSide || facts.size.height() > maxSide)) {
        return fail(QStringLiteral("%1 is %2 x %3 pixels, more than %4 x %4")
                        .arg(what).arg(facts.size.width()).arg(facts.size.height()).arg(maxSide));
    }
    if (facts.Refused())
        return fail(QStringLiteral("%1 cannot be decoded: %2").arg(what, facts.refusal));
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    if (format.isEmpty() && !reader.format().isEmpty() && !PictureCheck::QtMayRead(reader.format()))
        return fail(QStringLiteral("%1 is a picture of the format \"%2\", which is not read")
                        .arg(what, QString::fromLatin1(reader.format())));
    const QSize size = reader.size();
    if (!size.isValid()) {
        return fail(format.isEmpty() ? QStringLiteral("%1 is not a picture whose size can be read").arg(what)
                                     : QStringLiteral("%1 is not a %2 picture").arg(what, QString::fromLatin1(format.toUpper())));
    }
    if (size.width() > maxSide || size.height() > maxSide) {
        return fail(QStringLiteral("%1 is %2 x %3 pixels, more than %4 x %4")
                        .arg(what).arg(size.width()).arg(size.height()).arg(maxSide));
    }
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("%1 cannot be decoded: %2").arg(what, reader.errorString()));
    // A decoder that disagrees with its own header is held to the bound too.
    if (image.width() > maxSide || image.height() > maxSide)
        return fail(QStringLiteral("%1 is %2 x %3 pixels, more than %4 x %4")
                        .arg(what).arg(image.width()).arg(image.height()).arg(maxSide));
    return image;
}
