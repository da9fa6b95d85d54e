/*
 * Typed extraction of single values from a JSON object. Each reader looks up its key, checks the
 * JSON type and writes the target only on a match. Numbers then pass through one of the two
 * converters, which turn NaN into zero and clamp before the cast.
 */
#include "foundation/jsonread.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

int JsonNumberToInt(double d)
{
    // NaN fails both range comparisons below, so without this test it would reach the cast, whose
    // result is undefined for it.
    if (std::isnan(d))
        return 0;
    d = std::trunc(d);
    // The limits come before the cast because converting an out-of-range double to int is
    // undefined: 3e9 gives 2147483647, while -2.9 has become -2 and passes through.
    if (d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(d);
}

float JsonNumberToFloat(double d)
{
    if (std::isnan(d))
        return 0.0f;
    const double lim = double(std::numeric_limits<float>::max());
    if (d > lim)
        return std::numeric_limits<float>::max();
    if (d < -lim)
        return -std::numeric_limits<float>::max();
    return float(d);
}

bool ReadJsonInt(const QJsonObject& obj, const QString& key, int& value)
{
    // A missing key yields an undefined value, which fails the type check just as a wrong type
    // does.
    const QJsonValue v = obj.value(key);
    if (!v.isDouble())
        return false;
    value = JsonNumberToInt(v.toDouble());
    return true;
}

bool ReadJsonFloat(const QJsonObject& obj, const QString& key, float& value)
{
    const QJsonValue v = obj.value(key);
    if (!v.isDouble())
        return false;
    value = JsonNumberToFloat(v.toDouble());
    return true;
}

bool ReadJsonString(const QJsonObject& obj, const QString& key, QString& value)
{
    const QJsonValue v = obj.value(key);
    if (!v.isString())
        return false;
    value = v.toString();
    return true;
}

bool ReadJsonBool(const QJsonObject& obj, const QString& key, bool& value)
{
    const QJsonValue v = obj.value(key);
    if (!v.isBool())
        return false;
    value = v.toBool();
    return true;
}
