#include "document/io/jsonvalues.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

bool ReadJsonInt(const QJsonObject& json, const QString& key, qint32& out)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble())
        return false;
    const double d = std::trunc(v.toDouble());
    // A number outside the integer range has no integer value to take.
    if (!(d >= double(std::numeric_limits<qint32>::min()) && d <= double(std::numeric_limits<qint32>::max())))
        return false;
    out = qint32(d);
    return true;
}

bool ReadJsonFloat(const QJsonObject& json, const QString& key, float& out)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
        return false;
    out = float(d);
    return true;
}

bool ReadJsonBool(const QJsonObject& json, const QString& key, bool& out)
{
    const QJsonValue v = json.value(key);
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool ReadJsonString(const QJsonObject& json, const QString& key, QString& out)
{
    const QJsonValue v = json.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

void WriteJsonString(QJsonObject& json, const QString& key, const QString& text)
{
    json.insert(key, text);
}
