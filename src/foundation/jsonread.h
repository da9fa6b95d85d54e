#pragma once

#include <QJsonObject>
#include <QString>

// Typed reads of one key of a JSON object. Each takes the value only when it
// has the expected JSON type and then returns true; otherwise the target is
// left as it was and the result is false. Numbers are clamped to the target's
// range before they are converted, so a hostile file cannot push a value
// outside what the member can hold.
bool ReadJsonInt(const QJsonObject& obj, const QString& key, int& value);
bool ReadJsonFloat(const QJsonObject& obj, const QString& key, float& value);
bool ReadJsonString(const QJsonObject& obj, const QString& key, QString& value);
bool ReadJsonBool(const QJsonObject& obj, const QString& key, bool& value);

// A JSON number truncated toward zero into the range of int.
int JsonNumberToInt(double d);
// A JSON number converted to single precision within the range of float.
float JsonNumberToFloat(double d);
