#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// A camera settings file (".kxcm"): a JSON object whose members are a
// device's camera settings, copied as they are stored. The same form holds
// the compiled-in lens presets.
class CameraSettingsFile
{
public:
    // The keys a file carries, in the order they are exported and imported.
    static const QStringList& Keys();
    // The three keys without which there is no lens calibration to carry.
    static bool HasLens(const QJsonObject& settings);

    // The file's bytes for the camera keys that `settings` holds: Qt's
    // indented JSON (members sorted, four-space indent) with CR LF line
    // ends, the same on every system.
    static QByteArray Encode(const QJsonObject& settings);

    // The largest file read.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    // Reads a file's bytes (LF or CR LF) into the camera keys it holds.
    // Refuses, with a reason that names the key, a value of the wrong type
    // or length and a value no real camera has (a focal length that is not
    // positive, a principal point outside the picture, a perspective that
    // cannot be inverted, coefficients and scales out of range): these
    // values go to the overlay and to machines as lens data. Members that
    // are not camera keys are left out.
    static bool Decode(const QByteArray& bytes, QJsonObject& values, QString& error);
    // The check of one key's value; true for keys that are not camera keys.
    static bool CheckValue(const QString& key, const QJsonValue& value, QString& error);
    // The checks that need more than one key (each already passed CheckValue).
    static bool CheckTogether(const QJsonObject& values, QString& error);
};
