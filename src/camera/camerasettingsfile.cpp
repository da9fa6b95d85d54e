#include "camera/camerasettingsfile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

bool CsfFiniteArray(const QJsonValue& value, int minCount, int maxCount)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    if (array.size() < minCount || array.size() > maxCount)
        return false;
    for (const QJsonValue& v : array)
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return false;
    return true;
}

QString CsfTr(const char* text)
{
    return QCoreApplication::translate("CameraControlWidget", text);
}

} // namespace

const QStringList& CameraSettingsFile::Keys()
{
    static const QStringList keys = {
        QStringLiteral("cameraIsFisheye"), QStringLiteral("cameraMatrix"),   QStringLiteral("distortionMatrix"),
        QStringLiteral("inversePerspective"), QStringLiteral("mapScale"),    QStringLiteral("cameraSizeX"),
        QStringLiteral("cameraSizeY"),     QStringLiteral("isHeadCamera"),   QStringLiteral("cameraScale"),
        QStringLiteral("cameraOffsetX"),   QStringLiteral("cameraOffsetY"),  QStringLiteral("cameraResolutionX"),
        QStringLiteral("cameraResolutionY"),
    };
    return keys;
}

bool CameraSettingsFile::HasLens(const QJsonObject& settings)
{
    return settings.contains(QStringLiteral("cameraIsFisheye")) && settings.contains(QStringLiteral("cameraMatrix"))
        && settings.contains(QStringLiteral("distortionMatrix"));
}

QByteArray CameraSettingsFile::Encode(const QJsonObject& settings)
{
    QJsonObject out;
    for (const QString& key : Keys())
        if (settings.contains(key))
            out.insert(key, settings.value(key));
    QByteArray bytes = QJsonDocument(out).toJson(QJsonDocument::Indented);
    bytes.replace("\n", "\r\n");
    return bytes;
}

bool CameraSettingsFile::CheckValue(const QString& key, const QJsonValue& value, QString& error)
{
    bool ok = true;
    if (key == QLatin1String("cameraIsFisheye") || key == QLatin1String("isHeadCamera")) {
        ok = value.isBool();
    } else if (key == QLatin1String("cameraMatrix") || key == QLatin1String("inversePerspective")) {
        ok = CsfFiniteArray(value, 9, 9);
    } else if (key == QLatin1String("distortionMatrix")) {
        ok = CsfFiniteArray(value, 4, 5);
    } else if (key == QLatin1String("cameraSizeX") || key == QLatin1String("cameraSizeY")) {
        const double v = value.toDouble(-1);
        ok = value.isDouble() && v >= 0 && v <= 1000000 && std::floor(v) == v;
    } else if (Keys().contains(key)) {
        ok = value.isDouble() && std::isfinite(value.toDouble());
    }
    if (!ok)
        error = CsfTr("The value of \"%1\" is not valid camera data").arg(key);
    return ok;
}

bool CameraSettingsFile::Decode(const QByteArray& bytes, QJsonObject& values, QString& error)
{
    values = QJsonObject();
    if (bytes.size() > kMaxFileBytes) {
        error = CsfTr("The file is larger than a camera settings file can be");
        return false;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        error = CsfTr("The file holds no camera settings");
        return false;
    }
    const QJsonObject object = doc.object();
    QJsonObject taken;
    for (const QString& key : Keys()) {
        if (!object.contains(key))
            continue;
        if (!CheckValue(key, object.value(key), error))
            return false;
        taken.insert(key, object.value(key));
    }
    values = taken;
    return true;
}
