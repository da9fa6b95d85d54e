#pragma once

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

// Typed reads of one key: the value is stored only when the key holds the
// matching JSON kind (a number for integers, truncated toward zero and in
// range; a number for floats; a boolean; a string); otherwise `out` is
// unchanged. True when a value was stored.
bool ReadJsonInt(const QJsonObject& json, const QString& key, qint32& out);
bool ReadJsonFloat(const QJsonObject& json, const QString& key, float& out);
bool ReadJsonBool(const QJsonObject& json, const QString& key, bool& out);
bool ReadJsonString(const QJsonObject& json, const QString& key, QString& out);

void WriteJsonString(QJsonObject& json, const QString& key, const QString& text);
