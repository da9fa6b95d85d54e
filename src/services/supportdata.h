#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class Preferences;

// Support data: one line of text a user pastes into a support request. It is
// the base64 (standard, padded) of qCompress of a compact JSON object with
// "build", "prefs" and "system". Values of preference keys that look like
// credentials are replaced by "***" before they leave the program.

// The text for the running program; `prefs` may be null ("prefs" is then
// an empty object).
QString BuildSupportData(const QString& version, const Preferences* prefs);

// The JSON object BuildSupportData encodes.
QJsonObject SupportDataObject(const QString& version, const Preferences* prefs);

// Replaces, at any depth, the values of keys whose names hold "password",
// "passkey", "token" or "secret" (any case) by "***".
QJsonObject RedactSecrets(const QJsonObject& object);

// The most a support text may declare as its uncompressed size; a larger
// declaration is refused before anything is allocated.
constexpr qint64 kMaxSupportDataBytes = qint64(16) << 20;

// The JSON bytes of a support text (surrounding white space ignored); empty
// when the text is not base64, is the plain uncompressed JSON, is damaged or
// declares more than kMaxSupportDataBytes. `error`, when given, says why.
QByteArray DecodeSupportData(const QString& text, QString* error = nullptr);
