/*
 * Holds one device's settings and converts them to and from JSON. ReadJson can run several times
 * on one profile, each object layered over the last; some members are reset on every pass and
 * others keep their value when a key is absent. WriteJson produces the same keys from the members,
 * using the same field tables. Settings without a member of their own live in the Settings object
 * and go through the typed Get and Set methods. The rest derives values from this state: the icon,
 * the scan offset for a speed and the parts of the profile path.
 */
#include "devicecore/deviceprofile.h"

#include "devicecore/deviceguid.h"
#include "devicecore/devicecoreresources.h"
#include "devicecore/protocolregistry.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonValue>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "foundation/picturecheck.h"

namespace {

// The plain fields, listed once for the reader and the writer.
struct FloatField
{
    const char* key;
    float DeviceProfile::*member;
    float absentValue;   // every read pass stores this when the key is absent
};

// Unlike the tables below, these fields do not survive a layer that omits them: a Width of 400
// from one pass becomes 300 if the next object has no "Width".
constexpr FloatField kGeometryFields[] = {
    {"Width", &DeviceProfile::Width, 300},
    {"Height", &DeviceProfile::Height, 200},
    {"ProcessOffsetX", &DeviceProfile::ProcessOffsetX, 0},
    {"ProcessOffsetY", &DeviceProfile::ProcessOffsetY, 0},
    {"Laser2OffsetX", &DeviceProfile::Laser2OffsetX, 0},
    {"Laser2OffsetY", &DeviceProfile::Laser2OffsetY, 0},
};

struct BoolField
{
    const char* key;
    bool DeviceProfile::*member;
};

// An absent key leaves the member as it was. MirrorX and MirrorY are the exception, because
// ReadJson clears them before it goes through this table.
constexpr BoolField kBoolFields[] = {
    {"MirrorX", &DeviceProfile::MirrorX},
    {"MirrorY", &DeviceProfile::MirrorY},
    {"HomeOnStartup", &DeviceProfile::HomeOnStartup},
    {"EnableProcessOffset", &DeviceProfile::EnableProcessOffset},
    {"EnableLaser2Offset", &DeviceProfile::EnableLaser2Offset},
    {"ReverseIntervalCompensation", &DeviceProfile::ReverseIntervalCompensation},
};

// An absent or non-string value leaves the member unchanged, so text from an earlier layer
// survives.
struct TextField
{
    const char* key;
    QString DeviceProfile::*member;
};

// "Name", "ProfilePath", "DisplayName" and "GUID" have rules of their own.
constexpr TextField kTextFields[] = {
    {"Info", &DeviceProfile::Info},
    {"LastCamera", &DeviceProfile::LastCamera},
    {"LastDevLibraryPath", &DeviceProfile::LastDevLibraryPath},
    {"Checklist", &DeviceProfile::Checklist},
};

// A JSON number as a float without undefined behaviour for numbers beyond
// the float range (they become infinite, as the hardware would round them).
float NarrowToFloat(double value)
{
    // NaN is tested by itself because it fails every comparison and would otherwise come out as
    // minus infinity.
    if (std::isnan(value) || std::fabs(value) <= double(FLT_MAX))
        return float(value);
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

// Converting an out-of-range double to int is undefined, so the value is clamped first: -2.7 gives
// -2, 3e9 gives INT_MAX and NaN gives 0.
int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    if (t >= double(INT_MAX))
        return INT_MAX;
    if (t <= double(INT_MIN))
        return INT_MIN;
    return int(t);
}

// This and the two readers below write to `out` only when the key holds the right JSON type.
// Whatever the caller put there beforehand therefore serves as the default.
void ReadString(const QJsonObject& json, const char* key, QString& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString())
        out = v.toString();
}

void ReadBool(const QJsonObject& json, const char* key, bool& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isBool())
        out = v.toBool();
}

void ReadFloat(const QJsonObject& json, const char* key, float& out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble())
        out = NarrowToFloat(v.toDouble());
}

// Floats are written from their single-precision value: 0.1f is stored as
// 0.10000000149011612 and reads back as the same float.
QJsonValue FloatValue(float f)
{
    return QJsonValue(double(f));
}

} // namespace

DeviceProfile::DeviceProfile() : DisplayName(QStringLiteral("unnamed"))
{
}

// A null descriptor gives a plain default profile. Otherwise the type's first listed connection
// becomes the default one, and an empty list leaves ConnectionType at its initial value.
DeviceProfile DeviceProfile::FromDescriptor(const ProtocolDescriptor* descriptor)
{
    DeviceProfile profile;
    if (!descriptor)
        return profile;
    profile.Name = descriptor->Name;
    profile.DisplayName = descriptor->Name;
    if (!descriptor->ConnectionTypes.isEmpty())
        profile.ConnectionType = descriptor->ConnectionTypes.first();
    profile.Width = descriptor->DefaultWidth;
    profile.Height = descriptor->DefaultHeight;
    profile.MirrorX = descriptor->DefaultMirrorX;
    profile.MirrorY = descriptor->DefaultMirrorY;
    profile.HomeOnStartup = descriptor->DefaultHomeOnStartup;
    // Z support has no member of its own; it is kept in Settings.
    profile.SetBool(QStringLiteral("EnableZ"), descriptor->DefaultEnableZ);
    return profile;
}

// Layers one object onto the profile. The result tells only whether "Type" named a registered
// connection; all other fields have been taken over by then, so false does not mean the profile is
// unusable.
bool DeviceProfile::ReadJson(const QJsonObject& json)
{
    ReadString(json, "Name", Name);
    ReadString(json, "ProfilePath", ProfilePath);
    // Only an empty path is filled from the name, so a path set by an earlier layer stays even
    // when a later one changes Name.
    if (ProfilePath.isEmpty())
        ProfilePath = Name;
    SplitProfilePath();

    // Starts empty on each pass, so a layer without "Type" keeps the ConnectionType of the layer
    // before. Name "A" with type "TCP" gives the display name "A - TCP", unless "DisplayName" is
    // present and replaces it below.
    QString typeKey;
    ReadString(json, "Type", typeKey);

    // Each pass starts the display name and the origin afresh, so layered
    // objects always end with a name that says what the device is.
    DisplayName = typeKey.isEmpty() ? Name : Name + QStringLiteral(" - ") + typeKey;
    MirrorX = false;
    MirrorY = false;

    ReadString(json, "DisplayName", DisplayName);
    const QJsonValue guid = json.value(QLatin1String("GUID"));
    // An empty identifier means none; the device list gives the device one.
    if (guid.isString() && !guid.toString().isEmpty()) {
        // An invalid identifier is replaced rather than kept. The display name has already been
        // read, so the warning can say which device is meant.
        if (IsValidDeviceGuid(guid.toString())) {
            GUID = guid.toString();
        } else {
            GUID = MakeDeviceGuid();
            qWarning("Device profile \"%s\": identifier is not 10 letters and digits; given the new identifier %s",
                     qUtf8Printable(DisplayName), qUtf8Printable(GUID));
        }
    }

    for (const FloatField& f : kGeometryFields) {
        float value = f.absentValue;
        ReadFloat(json, f.key, value);
        this->*f.member = value;
    }
    for (const BoolField& f : kBoolFields)
        ReadBool(json, f.key, this->*f.member);
    for (const TextField& f : kTextFields)
        ReadString(json, f.key, this->*f.member);

    const QJsonValue intervals = json.value(QLatin1String("ReverseIntervals"));
    // An array replaces the whole table, and an empty array clears it; with any other value the
    // earlier table stays. Entries keep their order from the file, which GetScanOffset relies on.
    if (intervals.isArray()) {
        QVector<ScanOffsetEntry> table;
        for (const QJsonValue& element : intervals.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject o = element.toObject();
            ScanOffsetEntry entry;   // a member that is missing stays 0
            ReadFloat(o, "Speed", entry.Speed);
            ReadFloat(o, "LineShift", entry.LineShift);
            ReadFloat(o, "StartAdjust", entry.StartAdjust);
            table.append(entry);
        }
        ReverseIntervals = table;
    }

    ReadLayerLists(json);

    const QJsonValue coords = json.value(QLatin1String("UserCoords"));
    if (coords.isArray()) {
        // A device file is outside data: the list and its names are bounded
        // (what a person keeps is far below either limit).
        QVector<UserCoordinate> list;
        for (const QJsonValue& element : coords.toArray()) {
            if (!element.isObject())
                continue;
            // The limit counts accepted entries only, since elements that are not objects were
            // skipped above.
            if (list.size() >= kMaxUserCoords)
                break;
            const QJsonObject o = element.toObject();
            UserCoordinate c;
            ReadString(o, "Name", c.Name);
            c.Name.truncate(kMaxUserCoordNameLength);
            ReadFloat(o, "XPos", c.XPos);
            ReadFloat(o, "YPos", c.YPos);
            ReadFloat(o, "ZPos", c.ZPos);
            // A number such as 1e39 is valid JSON but becomes infinite as a float; it is set to 0
            // so that no position is infinite.
            for (float* v : {&c.XPos, &c.YPos, &c.ZPos})
                if (!std::isfinite(*v))
                    *v = 0;
            ReadBool(o, "IncludeZ", c.IncludeZ);
            list.append(c);
        }
        UserCoords = list;
    }

    const QJsonValue settings = json.value(QLatin1String("Settings"));
    // Replaced as a whole, not merged: a later layer with its own "Settings" drops every key the
    // earlier one had there.
    if (settings.isObject())
        Settings = settings.toObject();

    if (typeKey.isEmpty())
        return false;
    if (const ConnectionTypeInfo* type = FindConnectionTypeByKey(typeKey)) {
        ConnectionType = type->typeKey;
        unregisteredType_.clear();
        return true;
    }
    // The unknown text is remembered with the connection number in force at this moment. WriteJson
    // puts the text back as long as that number is unchanged; once another connection is chosen,
    // the new one is written instead.
    unregisteredType_ = typeKey;
    unregisteredTypeHeldFor_ = ConnectionType;
    qWarning("Device profile \"%s\": unknown connection type \"%s\"", qUtf8Printable(DisplayName),
             qUtf8Printable(typeKey));
    return false;
}

// Not const, because an empty ProfilePath is filled in first. With `identityOnly` just the name
// and the path are written.
bool DeviceProfile::WriteJson(QJsonObject& json, bool identityOnly)
{
    if (ProfilePath.isEmpty())
        ProfilePath = Name;
    json.insert(QStringLiteral("Name"), Name);
    json.insert(QStringLiteral("ProfilePath"), ProfilePath);
    if (identityOnly)
        return true;

    // The identity and geometry are written whatever the connection type, so
    // a device whose type is unknown here is not lost on the next save.
    if (!unregisteredType_.isEmpty() && ConnectionType == unregisteredTypeHeldFor_)
        json.insert(QStringLiteral("Type"), unregisteredType_);
    else if (const ConnectionTypeInfo* type = FindConnectionType(ConnectionType))
        json.insert(QStringLiteral("Type"), type->key);
    json.insert(QStringLiteral("DisplayName"), DisplayName);
    json.insert(QStringLiteral("GUID"), GUID);
    for (const FloatField& f : kGeometryFields)
        json.insert(QLatin1String(f.key), FloatValue(this->*f.member));
    for (const BoolField& f : kBoolFields)
        json.insert(QLatin1String(f.key), this->*f.member);
    for (const TextField& f : kTextFields)
        json.insert(QLatin1String(f.key), this->*f.member);

    // Empty lists are left out; reading such an object into a new profile leaves its list as it
    // was constructed.
    if (!UserCoords.isEmpty()) {
        QJsonArray list;
        for (const UserCoordinate& c : UserCoords) {
            QJsonObject o;
            o.insert(QStringLiteral("Name"), c.Name);
            o.insert(QStringLiteral("XPos"), FloatValue(c.XPos));
            o.insert(QStringLiteral("YPos"), FloatValue(c.YPos));
            o.insert(QStringLiteral("ZPos"), FloatValue(c.ZPos));
            o.insert(QStringLiteral("IncludeZ"), c.IncludeZ);
            list.append(o);
        }
        json.insert(QStringLiteral("UserCoords"), list);
    }
    if (!ReverseIntervals.isEmpty()) {
        QJsonArray table;
        for (const ScanOffsetEntry& e : ReverseIntervals) {
            QJsonObject o;
            o.insert(QStringLiteral("Speed"), FloatValue(e.Speed));
            o.insert(QStringLiteral("LineShift"), FloatValue(e.LineShift));
            o.insert(QStringLiteral("StartAdjust"), FloatValue(e.StartAdjust));
            table.append(o);
        }
        json.insert(QStringLiteral("ReverseIntervals"), table);
    }

    WriteLayerLists(json);
    json.insert(QStringLiteral("Settings"), Settings);
    return true;
}

// Like the other getters, returns false for a missing key or a different JSON type. `out` is then
// untouched, so a caller can preset its default. A stored 2.9 is read as 2.
bool DeviceProfile::GetInt(const QString& key, int& out) const
{
    const QJsonValue v = Settings.value(key);
    if (!v.isDouble())
        return false;
    out = TruncateToInt(v.toDouble());
    return true;
}

bool DeviceProfile::GetFloat(const QString& key, float& out) const
{
    const QJsonValue v = Settings.value(key);
    if (!v.isDouble())
        return false;
    out = NarrowToFloat(v.toDouble());
    return true;
}

bool DeviceProfile::GetString(const QString& key, QString& out) const
{
    const QJsonValue v = Settings.value(key);
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool DeviceProfile::GetBool(const QString& key, bool& out) const
{
    const QJsonValue v = Settings.value(key);
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

// `out` is cleared only once the value is known to be an array. An element that is not a number
// ends the read with false, and `out` then holds the numbers before it.
bool DeviceProfile::GetDoubleList(const QString& key, QList<double>& out) const
{
    const QJsonValue v = Settings.value(key);
    if (!v.isArray())
        return false;
    out.clear();
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isDouble())
            return false;
        out.append(element.toDouble());
    }
    return true;
}

bool DeviceProfile::GetObject(const QString& key, QVariantMap& out) const
{
    const QJsonValue v = Settings.value(key);
    if (!v.isObject())
        return false;
    out = v.toObject().toVariantMap();
    return true;
}

void DeviceProfile::SetString(const QString& key, const QString& value)
{
    Settings.insert(key, value);
}

void DeviceProfile::SetInt(const QString& key, int value)
{
    // A double holds every 32-bit int exactly, so GetInt returns the same number.
    Settings.insert(key, double(value));
}

void DeviceProfile::SetFloat(const QString& key, float value)
{
    Settings.insert(key, FloatValue(value));
}

void DeviceProfile::SetBool(const QString& key, bool value)
{
    Settings.insert(key, value);
}

void DeviceProfile::SetDoubleList(const QString& key, const QList<double>& values)
{
    QJsonArray array;
    for (double d : values)
        array.append(d);
    Settings.insert(key, array);
}

void DeviceProfile::SetObject(const QString& key, const QVariantMap& values)
{
    Settings.insert(key, QJsonObject::fromVariantMap(values));
}

void DeviceProfile::RemoveSetting(const QString& key)
{
    Settings.remove(key);
}

// Tries the picture stored in the settings first, then the icon of the device type named by Name,
// and gives a null image if there is neither. A stored picture that is rejected costs a warning
// and falls through to the type's icon.
QImage DeviceProfile::GetIcon() const
{
    QString encoded;
    if (GetString(QStringLiteral("DeviceIcon"), encoded) && !encoded.isEmpty()) {
        const char* problem = nullptr;
        // The length is checked before decoding, so an oversized text is never turned into bytes.
        if (encoded.size() > kMaxIconBase64Length) {
            problem = "too long";
        } else {
            // Without the abort option the decoder would skip invalid characters and return
            // altered bytes instead of reporting an error.
            const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
                encoded.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                problem = "not Base64";
            } else {
                // The buffer and the reader work on this array without a copy, so it has to
                // outlive both.
                QByteArray bytes = decoded.decoded;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                // The size comes from the header; nothing is decoded before
                // it is known to be small, and no reader sees a picture
                // whose structure is unsound (a PNG chunk header alone can
                // make libpng allocate gigabytes).
                const bool sound = !PictureCheck::Inspect(bytes).Refused();
                const QSize size = sound ? reader.size() : QSize();
                if (!size.isValid() || size.isEmpty()) {
                    problem = "not a readable picture";
                } else if (size.width() > kMaxIconSide || size.height() > kMaxIconSide) {
                    problem = "larger than 1024 pixels a side";
                } else {
                    // Pixel data can still be broken behind a good header, so a failed read is
                    // reported like the other problems.
                    QImage image = reader.read();
                    if (!image.isNull())
                        return image;
                    problem = "not a readable picture";
                }
            }
        }
        qWarning("Device \"%s\": icon ignored, %s", qUtf8Printable(DisplayName), problem);
    }

    const ProtocolDescriptor* type = FindProtocolByName(Name);
    if (!type || type->IconPath.isEmpty())
        return QImage();
    // The resources have to be registered before the image is opened, or an icon stored in them
    // would not be found.
    InitDeviceCoreResources();
    return QImage(type->IconPath);
}

// Interpolates both offsets linearly for a speed; the table must be in ascending order of Speed.
// With line shifts 0.1 at 100 and 0.3 at 200, speed 150 gives t = 0.5 and a shift of 0.2, and
// speed 300 gives t = 2 and a shift of 0.5. With compensation off or an empty table the result
// carries just the speed.
ScanOffsetEntry DeviceProfile::GetScanOffset(float speed) const
{
    ScanOffsetEntry result;
    result.Speed = speed;
    const int n = ReverseIntervals.size();
    if (!ReverseIntervalCompensation || n == 0)
        return result;
    const ScanOffsetEntry& first = ReverseIntervals.first();
    // One entry has no slope to follow, so its values apply at every speed.
    if (n == 1) {
        result.LineShift = first.LineShift;
        result.StartAdjust = first.StartAdjust;
        return result;
    }

    // The segment around the speed; the first or last two entries extrapolate.
    int i = 0;
    // Stopping at n - 2 keeps entry i + 1 inside the table. With speeds 100, 200 and 300, a speed
    // of 250 gives i = 1, and 300 or more also uses the last pair.
    if (speed >= ReverseIntervals.last().Speed) {
        i = n - 2;
    } else {
        while (i < n - 2 && speed >= ReverseIntervals[i + 1].Speed)
            ++i;
    }
    const ScanOffsetEntry& a = ReverseIntervals[i];
    const ScanOffsetEntry& b = ReverseIntervals[i + 1];
    const float span = b.Speed - a.Speed;
    // Two entries with the same speed would divide by zero; the first of the pair is then used as
    // it is.
    const float t = span != 0 ? (speed - a.Speed) / span : 0.0f;
    result.LineShift = a.LineShift + (b.LineShift - a.LineShift) * t;
    result.StartAdjust = a.StartAdjust + (b.StartAdjust - a.StartAdjust) * t;

    // Below the slowest entry a component that is off there stays off.
    if (speed <= first.Speed) {
        // With shifts 0 at 100 and 0.4 at 200, speed 50 would extrapolate to -0.2; this sets it
        // back to 0. The two components are tested separately, so one can stay off while the other
        // is extrapolated.
        if (first.LineShift == 0)
            result.LineShift = 0;
        if (first.StartAdjust == 0)
            result.StartAdjust = 0;
    }
    return result;
}

// "A/B/C" gives maker "A" and model "B", and the rest is ignored. A path without a slash sets only
// the maker.
void DeviceProfile::SplitProfilePath()
{
    const QStringList segments = ProfilePath.split(QLatin1Char('/'));
    ProfileMaker = segments.value(0);
    if (segments.size() >= 2)
        ProfileModel = segments.at(1);
}

// Goes by the number alone, so after an unknown "Type" text the answer is that of the connection
// held before.
bool DeviceProfile::UsesNetworkConnection() const
{
    return IsNetworkConnectionType(ConnectionType);
}
