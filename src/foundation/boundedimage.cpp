#include "foundation/boundedimage.h"

#include <QBuffer>
#include <QImageReader>

QImage ReadBoundedImage(QIODevice* device, const QByteArray& format, const QString& what, QString* error, int maxSide)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return QImage();
    };
    QImageReader reader(device, format);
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

QImage ReadBoundedImage(const QByteArray& bytes, const QByteArray& format, const QString& what, QString* error,
                        int maxSide)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadBoundedImage(&buffer, format, what, error, maxSide);
}
