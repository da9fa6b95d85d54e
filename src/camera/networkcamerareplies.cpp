#include "camera/networkcamerareplies.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

QSize NetworkCameraReplies::ParseConfig(const QByteArray& body, QStringList* values)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QSize(0, 0);
    const QJsonValue streams = doc.object().value(QStringLiteral("Stream"));
    if (!streams.isObject())
        return QSize(0, 0);
    QSize best(0, 0);
    qint64 bestArea = -1;
    const QJsonObject all = streams.toObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonValue resolution = it.value().toObject().value(QStringLiteral("resolution"));
        if (!resolution.isObject() || resolution.toObject().isEmpty())
            continue;
        const QJsonValue value = resolution.toObject().value(QStringLiteral("value"));
        if (!value.isString())
            continue;
        const QString text = value.toString();
        if (values)
            values->append(text);
        const int at = text.indexOf(QLatin1Char('@'));
        // A value without "@" counts as empty.
        const QString size = at < 0 ? QString() : text.left(at);
        const QStringList parts = size.split(QLatin1Char('x'));
        if (parts.size() != 2)
            continue;
        bool okW = false;
        bool okH = false;
        int w = parts[0].toInt(&okW);
        int h = parts[1].toInt(&okH);
        if (!okW || w < 0)
            w = 0;
        if (!okH || h < 0)
            h = 0;
        const qint64 area = qint64(w) * h;
        if (bestArea < 0 || area > bestArea) {
            best = QSize(w, h);
            bestArea = area;
        }
    }
    return best;
}

QImage NetworkCameraReplies::DecodePicture(const QByteArray& body, qint64 maxPixels, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (body.isEmpty())
        return fail(QStringLiteral("empty picture"));
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return fail(QStringLiteral("picture size unreadable: %1").arg(reader.errorString()));
    if (qint64(size.width()) * size.height() > maxPixels)
        return fail(QStringLiteral("picture of %1 x %2 pixels is too large").arg(size.width()).arg(size.height()));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return fail(QStringLiteral("picture does not decode: %1").arg(reader.errorString()));
    return image;
}
