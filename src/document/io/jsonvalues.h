#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// ReadJsonBool and ReadJsonString (the value is stored only when the key
// holds a boolean or a string).
#include "foundation/jsonread.h"

// Typed reads of one key that reject what is out of range: the value is
// stored only when the key holds a number (for integers truncated toward
// zero) inside the type's range; otherwise `out` is unchanged. True when a
// value was stored. The preferences' ReadJsonInt/ReadJsonFloat clamp instead.
bool ReadJsonIntInRange(const QJsonObject& json, const QString& key, qint32& out);
bool ReadJsonFloatInRange(const QJsonObject& json, const QString& key, float& out);

void WriteJsonString(QJsonObject& json, const QString& key, const QString& text);
