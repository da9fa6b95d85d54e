/*
 * Reads a network camera's replies: the configuration text gives the largest stream size, the
 * picture bytes give an image. The two readers share no state. Both turn bad input into an empty
 * result, 0 x 0 or a null image, so a failure shows in the return value.
 */
#include "camera/networkcamerareplies.h"

#include "bitmap/imagedecoder.h"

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
    // Minus one means that no entry has qualified yet, so the first one is taken even when its
    // area is 0.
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
        // A side that is negative or not a number becomes 0, but the entry still qualifies:
        // "abcx1944@30" gives 0 x 1944 with area 0, which a later entry with a positive area
        // replaces.
        if (!okW || w < 0)
            w = 0;
        if (!okH || h < 0)
            h = 0;
        // Widened before multiplying, since two large sides would overflow an int: 100000 x 100000
        // is 10000000000.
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
    // Through the program's one picture decoder: the picture's structure
    // and size are checked before any decoder allocates.
    ImageDecoder::Request request;
    request.maxPixels = maxPixels;
    QImage image;
    QString why;
    if (!ImageDecoder::Decode(body, request, image, why))
        return fail(QStringLiteral("picture not read: %1").arg(why));
    return image;
}
