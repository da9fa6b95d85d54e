/*
 * Reads numbers from JSON objects, storing a value only when type and range fit, and writes
 * strings.
 */
#include "document/io/jsonvalues.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

bool ReadJsonIntInRange(const QJsonObject& json, const QString& key, qint32& out)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble())
        return false;
    // Truncation comes before the range test, so 2147483647.9 is accepted as 2147483647.
    const double d = std::trunc(v.toDouble());
    // A number outside the integer range has no integer value to take.
    if (!(d >= double(std::numeric_limits<qint32>::min()) && d <= double(std::numeric_limits<qint32>::max())))
        return false;
    out = qint32(d);
    return true;
}

bool ReadJsonFloatInRange(const QJsonObject& json, const QString& key, float& out)
{
    const QJsonValue v = json.value(key);
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The negated comparison also refuses NaN, which would pass a plain "greater than" test.
    if (!(std::fabs(d) <= double(std::numeric_limits<float>::max())))
        return false;
    out = float(d);
    return true;
}

void WriteJsonString(QJsonObject& json, const QString& key, const QString& text)
{
    json.insert(key, text);
}
