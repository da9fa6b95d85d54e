#include "layers/layerpalettefile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "foundation/readatmost.h"
#include "foundation/regularfile.h"
#include "layers/layertablebuilder.h"

QVector<QColor> LayerPaletteFile::Defaults()
{
    QVector<QColor> colors;
    colors.reserve(kLayerColorCount);
    for (int i = 0; i < kLayerColorCount; ++i)
        colors.append(DefaultLayerColor(i));
    return colors;
}

QVector<QColor> LayerPaletteFile::Read(const QString& path)
{
    QVector<QColor> colors = Defaults();
    const QFileInfo info(path);
    if (!info.exists())
        return colors;
    if (info.size() > kMaxBytes) {
        qWarning().noquote() << QStringLiteral("Layer palette %1 ignored: %2 bytes, more than the %3 allowed")
                                    .arg(path)
                                    .arg(info.size())
                                    .arg(kMaxBytes);
        return colors;
    }
    // Read at start-up: a FIFO or a device here must not stop the window
    // from coming up, so only a regular file is opened, without waiting.
    RegularFile file;
    QString reason;
    if (!file.OpenForReading(path, reason)) {
        qWarning().noquote() << QStringLiteral("Layer palette %1 ignored: %2").arg(path, reason);
        return colors;
    }
    // The size can change between the check and the read: read no more
    // than the cap allows.
    const QByteArray data = ReadAtMost(file, kMaxBytes + 1);
    if (data.size() > kMaxBytes) {
        qWarning().noquote() << QStringLiteral("Layer palette %1 ignored: larger than %2 bytes").arg(path).arg(kMaxBytes);
        return colors;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << QStringLiteral("Layer palette %1 ignored: %2").arg(path, error.errorString());
        return colors;
    }
    const QJsonArray list = doc.array(); // empty for anything but an array
    if (list.isEmpty() || list.size() > kLayerColorCount) {
        qWarning().noquote() << QStringLiteral("Layer palette %1 ignored: not an array of 1 to %2 colours")
                                    .arg(path)
                                    .arg(kLayerColorCount);
        return colors;
    }
    for (int i = 0; i < list.size(); ++i) {
        if (!list[i].isString())
            continue;
        bool ok = false;
        const uint value = list[i].toString().toUInt(&ok, 16);
        if (ok)
            colors[i] = QColor::fromRgb(QRgb(value | 0xff000000u));
    }
    return colors;
}
