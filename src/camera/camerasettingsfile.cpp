#include "camera/camerasettingsfile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <vector>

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


// Limits a real camera stays within. Values past them cannot come from a
// lens or an alignment and would move the overlay and the job placement
// far off, so a file holding them is refused rather than applied.
constexpr double kCsfMaxPixels = 100000;     // picture side, focal length and principal point, pixels
constexpr double kCsfMaxCoefficient = 1000;  // one distortion coefficient
constexpr double kCsfMinMapScale = 1e-3;
constexpr double kCsfMaxMapScale = 1e3;
constexpr double kCsfMaxHeadScale = 1000;    // head camera pixels per millimetre
constexpr double kCsfMaxOffset = 10000;      // head camera offset, millimetres
constexpr double kCsfMaxLinear = 1e3;        // perspective: pixel-to-map scale and shear
constexpr double kCsfMaxTranslation = 1e6;   // perspective: shift, map dots
constexpr double kCsfMaxProjective = 1;      // perspective: horizon terms, per pixel
constexpr double kCsfMinDeterminant = 1e-12;

std::vector<double> CsfNumbers(const QJsonValue& value)
{
    std::vector<double> out;
    for (const QJsonValue& v : value.toArray())
        out.push_back(v.toDouble());
    return out;
}

// Element (row, column) of a 3 x 3 matrix stored column by column.
double CsfAt(const std::vector<double>& m, int row, int column)
{
    return m[size_t(column * 3 + row)];
}

double CsfDeterminant(const std::vector<double>& m)
{
    auto a = [&m](int r, int c) { return CsfAt(m, r, c); };
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0))
        + a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

bool CsfWhole(const QJsonValue& value, double maximum)
{
    const double v = value.toDouble(-1);
    return value.isDouble() && v >= 0 && v <= maximum && std::floor(v) == v;
}

bool CsfWithin(const QJsonValue& value, double lowest, double highest)
{
    const double v = value.toDouble();
    return value.isDouble() && std::isfinite(v) && v >= lowest && v <= highest;
}

// A lens matrix: positive focal lengths, the principal point on the
// picture side of the origin, and the last row of a pinhole camera.
bool CsfLensMatrix(const QJsonValue& value)
{
    if (!CsfFiniteArray(value, 9, 9))
        return false;
    const std::vector<double> m = CsfNumbers(value);
    const double fx = CsfAt(m, 0, 0), fy = CsfAt(m, 1, 1), skew = CsfAt(m, 0, 1);
    const double cx = CsfAt(m, 0, 2), cy = CsfAt(m, 1, 2);
    const bool pinhole = CsfAt(m, 1, 0) == 0 && CsfAt(m, 2, 0) == 0 && CsfAt(m, 2, 1) == 0 && CsfAt(m, 2, 2) == 1;
    return pinhole && fx > 0 && fy > 0 && fx <= kCsfMaxPixels && fy <= kCsfMaxPixels && std::abs(skew) <= fx
        && cx >= 0 && cy >= 0 && cx <= kCsfMaxPixels && cy <= kCsfMaxPixels;
}

// The overlay's homography. Its reader takes the first eight numbers and
// sets element (2, 2) to 1, so that is the matrix judged.
bool CsfPerspective(const QJsonValue& value)
{
    if (!CsfFiniteArray(value, 9, 9))
        return false;
    std::vector<double> m = CsfNumbers(value);
    m[8] = 1;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (std::abs(CsfAt(m, r, c)) > kCsfMaxLinear)
                return false;
    if (std::abs(CsfAt(m, 0, 2)) > kCsfMaxTranslation || std::abs(CsfAt(m, 1, 2)) > kCsfMaxTranslation)
        return false;
    if (std::abs(CsfAt(m, 2, 0)) > kCsfMaxProjective || std::abs(CsfAt(m, 2, 1)) > kCsfMaxProjective)
        return false;
    return std::abs(CsfDeterminant(m)) >= kCsfMinDeterminant;
}

bool CsfCoefficients(const QJsonValue& value)
{
    if (!CsfFiniteArray(value, 4, 5))
        return false;
    for (double v : CsfNumbers(value))
        if (std::abs(v) > kCsfMaxCoefficient)
            return false;
    return true;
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
        // The picture size the perspective is expressed for; it travels with it.
        QStringLiteral("alignmentSizeX"),  QStringLiteral("alignmentSizeY"),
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
    } else if (key == QLatin1String("cameraMatrix")) {
        ok = CsfLensMatrix(value);
    } else if (key == QLatin1String("inversePerspective")) {
        ok = CsfPerspective(value);
    } else if (key == QLatin1String("distortionMatrix")) {
        ok = CsfCoefficients(value);
    } else if (key == QLatin1String("cameraSizeX") || key == QLatin1String("cameraSizeY")
               || key == QLatin1String("cameraResolutionX") || key == QLatin1String("cameraResolutionY")
               || key == QLatin1String("alignmentSizeX") || key == QLatin1String("alignmentSizeY")) {
        ok = CsfWhole(value, kCsfMaxPixels);
    } else if (key == QLatin1String("mapScale")) {
        ok = CsfWithin(value, kCsfMinMapScale, kCsfMaxMapScale);
    } else if (key == QLatin1String("cameraScale")) {
        ok = CsfWithin(value, 0, kCsfMaxHeadScale) && value.toDouble() > 0;
    } else if (key == QLatin1String("cameraOffsetX") || key == QLatin1String("cameraOffsetY")) {
        ok = CsfWithin(value, -kCsfMaxOffset, kCsfMaxOffset);
    }
    if (!ok)
        error = CsfTr("The value of \"%1\" is not valid camera data").arg(key);
    return ok;
}

bool CameraSettingsFile::CheckTogether(const QJsonObject& values, QString& error)
{
    // The principal point must lie in the picture the lens was measured in,
    // when the file says which picture that was.
    const int width = values.value(QStringLiteral("cameraSizeX")).toInt();
    const int height = values.value(QStringLiteral("cameraSizeY")).toInt();
    if (width <= 0 || height <= 0 || !values.contains(QStringLiteral("cameraMatrix")))
        return true;
    const std::vector<double> m = CsfNumbers(values.value(QStringLiteral("cameraMatrix")));
    if (CsfAt(m, 0, 2) <= width && CsfAt(m, 1, 2) <= height)
        return true;
    error = CsfTr("The value of \"%1\" is not valid camera data: its centre lies outside the %2 x %3 picture")
                .arg(QStringLiteral("cameraMatrix"))
                .arg(width)
                .arg(height);
    return false;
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
    if (!CheckTogether(taken, error))
        return false;
    values = taken;
    return true;
}
