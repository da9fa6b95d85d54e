// The focus and lens calibration the Tarnix machines keep on their card.

#include "gcode/protocol_tarnixcard.h"

#include "devicecore/deviceprofile.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Moves the focus offset and the camera's lens data between the device profile and JSON files on
// the machine's card. A read passes MachineIdle, ReadDeviceFile and ReadObject, and for lens data
// ArraysHaveTheirLength, before a value reaches the profile. A write builds a JSON object and
// hands its text to WriteDeviceFile. The focus offset is also cached: while focusDataRefresh is
// false, reads are answered from the profile without asking the machine. Lens data has no such
// flag, so each restore goes to the card.
const QString kFocusKey = QStringLiteral("CalibrationZOffset");

// The file's text as a JSON object; false (and why, logged) for anything else.
bool ReadObject(const QByteArray& text, const QString& path, QJsonObject& object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Text such as "[1, 2]" parses without error but is no object, so both conditions are needed.
    // The document is null only after a parse error, which selects the logged reason below.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "The machine's" << path << "is not a JSON object:"
                             << (doc.isNull() ? error.errorString() : QStringLiteral("another JSON value"));
        return false;
    }
    object = doc.object();
    return true;
}

// The camera arrays must have their length: a shorter matrix would be read
// past its end by the camera, a longer one would misplace every value.
bool ArraysHaveTheirLength(const QJsonObject& file, const QString& path)
{
    const struct {
        const char* key;
        int length;
    } arrays[] = {{"cameraMatrix", 9}, {"distortionMatrix", 4}, {"inversePerspective", 8}};
    for (const auto& entry : arrays) {
        const QString name = QString::fromLatin1(entry.key);
        // A missing array is accepted here; RestoreLensData decides which ones it cannot do
        // without.
        if (!file.contains(name))
            continue;
        const QJsonValue value = file.value(name);
        if (!value.isArray() || value.toArray().size() != entry.length) {
            qWarning().noquote() << "The machine's" << path << "has a" << name << "that is not" << entry.length
                                 << "numbers; the lens data is left as it was";
            return false;
        }
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isDouble()) {
                qWarning().noquote() << "The machine's" << path << "has a" << name
                                     << "with an element that is not a number; the lens data is left as it was";
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool Protocol_TarnixCard::ReadFocusCalibration(float& offset)
{
    // Set first so that the caller gets 0 with each false return.
    offset = 0.0f;
    // After one good read or a write with a profile, the profile answers. Without a profile this
    // path still returns true, with the offset at 0.
    if (!focusDataRefresh) {
        if (deviceProfile)
            deviceProfile->GetFloat(kFocusKey, offset);
        return true;
    }
    if (!MachineIdle())
        return false;
    QByteArray text;
    if (!ReadDeviceFile(FocusDataPath(), text) || text.isEmpty())
        return false;
    QJsonObject object;
    if (!ReadObject(text, FocusDataPath(), object))
        return false;
    const QJsonValue value = object.value(kFocusKey);
    // A missing key gives an undefined value, which is not a double either, so this covers both an
    // absent and a mistyped offset.
    if (!value.isDouble()) {
        qWarning().noquote() << "The machine's" << FocusDataPath() << "has no number" << kFocusKey;
        return false;
    }
    offset = float(value.toDouble());
    if (deviceProfile)
        deviceProfile->SetFloat(kFocusKey, offset);
    // Cleared only after a complete read: a busy machine, a missing file or bad JSON leaves it
    // set, and the next call asks the machine again.
    focusDataRefresh = false;
    return true;
}

bool Protocol_TarnixCard::WriteFocusCalibration(float offset)
{
    if (deviceProfile) {
        deviceProfile->SetFloat(kFocusKey, offset);
        // Cleared only when a profile holds the value, because later reads will take it from
        // there. This happens before the upload, so a failed write does not undo it.
        focusDataRefresh = false;
    }
    QJsonObject object;
    object.insert(kFocusKey, double(offset));
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The empty command goes out as a bare line feed. UploadBinary waits for the outstanding
    // answer before it sends its own command.
    SendRawCommand(QByteArray(), false);
    return WriteDeviceFile(FocusDataPath(), text);
}

// True needs both cameraMatrix and distortionMatrix in the file; the other keys are optional.
bool Protocol_TarnixCard::RestoreLensData()
{
    qDebug() << "attempting restore from card";
    if (!MachineIdle() || !deviceProfile)
        return false;
    QByteArray text;
    if (!ReadDeviceFile(LensDataPath(), text) || text.isEmpty())
        return false;
    QJsonObject file;
    // Both checks run before the first insert, so a file refused here changes nothing in the
    // profile.
    if (!ReadObject(text, LensDataPath(), file) || !ArraysHaveTheirLength(file, LensDataPath()))
        return false;
    QJsonObject& settings = deviceProfile->Settings;
    for (const char* key : {"isHeadCamera", "cameraIsFisheye", "camResX", "camResY"}) {
        const QString name = QString::fromLatin1(key);
        // Keys the file lacks keep their present value in the profile.
        if (file.contains(name))
            settings.insert(name, file.value(name));
    }
    if (!file.contains(QStringLiteral("cameraMatrix")))
        return false;
    settings.insert(QStringLiteral("cameraMatrix"), file.value(QStringLiteral("cameraMatrix")));
    if (!file.contains(QStringLiteral("distortionMatrix")))
        return false;
    for (const char* key : {"distortionMatrix", "inversePerspective", "backgroundAdjust", "mapScale"}) {
        const QString name = QString::fromLatin1(key);
        if (file.contains(name))
            settings.insert(name, file.value(name));
    }
    qDebug() << "-- Success!";
    return true;
}

bool Protocol_TarnixCard::WriteLensData()
{
    qDebug() << "attempting write to card";
    if (!MachineIdle() || !deviceProfile)
        return false;
    const QJsonObject& settings = deviceProfile->Settings;
    QJsonObject file;
    for (const char* key : {"isHeadCamera", "cameraIsFisheye"}) {
        const QString name = QString::fromLatin1(key);
        if (settings.contains(name))
            file.insert(name, settings.value(name));
    }
    if (settings.contains(QStringLiteral("camResX")))
        file.insert(QStringLiteral("cameraSizeX"), settings.value(QStringLiteral("cameraSizeX")));
    if (settings.contains(QStringLiteral("camResY")))
        file.insert(QStringLiteral("cameraSizeY"), settings.value(QStringLiteral("cameraSizeY")));
    for (const char* key : {"cameraMatrix", "distortionMatrix", "inversePerspective", "backgroundAdjust", "mapScale"}) {
        const QString name = QString::fromLatin1(key);
        // Only keys the profile has are written, so the file holds no invented defaults.
        if (settings.contains(name))
            file.insert(name, settings.value(name));
    }
    const QByteArray text = QJsonDocument(file).toJson(QJsonDocument::Indented);
    SendRawCommand(QByteArray(), false);
    if (!WriteDeviceFile(LensDataPath(), text))
        return false;
    qDebug() << "-- Success!";
    return true;
}
