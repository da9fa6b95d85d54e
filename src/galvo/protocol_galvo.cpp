/*
 * Moves the rotary and external-axis records between memory and the device profile, and gives the
 * plain answers shared by galvo boards. For each record one template pairs every stored key with
 * its field; the getters run it with a ProfileReader and the setters with a ProfileWriter, so both
 * directions use the same keys. The values live in the profile alone, and the record methods
 * return false while there is none. GenerateCuts passes the plan to the board class through
 * BuildGalvoJob, which leaves StartJob with nothing to send.
 */
#include "galvo/protocol_galvo.h"
#include "controller/profilerotary.h"

#include "controller/galvoexternalaxissettings.h"
#include "devicecore/deviceprofile.h"
#include "gcode/galvorotarysettings.h"

#include <QString>

namespace {

// Gives each axis its own set of keys: index 1 with "Axis" makes "external1_Axis".
QString ExternalKey(int index, const char* field)
{
    return QStringLiteral("external%1_%2").arg(index).arg(QLatin1String(field));
}

// The keyed fields of the galvo rotary record; the three without a key keep
// their starting values.
template <typename Fn>
void ForEachRotaryField(GalvoRotarySettings& s, Fn&& fn)
{
    // The strings are the names the values are stored under, so changing one cuts off settings
    // already saved in a device.
    fn("rotaryAxis", s.axis);
    fn("rotarySteps", s.steps);
    fn("rotaryMinSpeed", s.minSpeed);
    fn("rotaryMaxSpeed", s.maxSpeed);
    fn("rotaryAccelTime", s.accelTime);
    fn("rotaryReturnSpeed", s.returnSpeed);
    fn("rotaryReverse", s.reverse);
    fn("rotaryReturnToStart", s.returnToStart);
    fn("rotaryDiameter", s.diameter);
    fn("rotaryObjDiameter", s.objectDiameter);
    fn("rotaryIsChuck", s.isChuck);
    fn("rotarySplitByShape", s.splitByShape);
    fn("rotaryRunWholeSlice", s.runWholeSlice);
    fn("rotarySplitSize", s.splitSize);
    fn("rotarySplitOverlap", s.splitOverlap);
    fn("rotaryMaxShapeSize", s.maxShapeSize);
    fn("rotaryOutputCenter", s.outputCenter);
}

// Passes bare names; the callers add the axis prefix through ExternalKey. Fields go by reference,
// so the same list serves for reading and for writing.
template <typename Fn>
void ForEachExternalField(GalvoExternalAxisSettings& s, Fn&& fn)
{
    fn("Axis", s.axis);
    fn("Steps", s.steps);
    fn("MinSpeed", s.minSpeed);
    fn("MaxSpeed", s.maxSpeed);
    fn("AccelTime", s.accelTime);
    fn("ReturnSpeed", s.returnSpeed);
    fn("HomeSpeed", s.homeSpeed);
    fn("HomeTimeout", s.homeTimeout);
    fn("IsRotary", s.isRotary);
    fn("Reverse", s.reverse);
    fn("ReturnToStart", s.returnToStart);
    fn("DoHome", s.doHome);
}

// Typed reads and writes by the field's own type.
struct ProfileReader
{
    // The field's type picks the overload. Since these take non-const references, a field of a
    // type other than int, float or bool fails to compile instead of being converted.
    const DeviceProfile& profile;
    void Read(const QString& key, int& v) const { profile.GetInt(key, v); }
    void Read(const QString& key, float& v) const { profile.GetFloat(key, v); }
    void Read(const QString& key, bool& v) const { profile.GetBool(key, v); }
};

struct ProfileWriter
{
    // Held by reference, so each Write goes straight to the device's own profile.
    DeviceProfile& profile;
    void Write(const QString& key, int v) const { profile.SetInt(key, v); }
    void Write(const QString& key, float v) const { profile.SetFloat(key, v); }
    void Write(const QString& key, bool v) const { profile.SetBool(key, v); }
};

} // namespace

Protocol_Galvo::Protocol_Galvo() = default;
Protocol_Galvo::~Protocol_Galvo() = default;

// This and the next three only forward to ProfileRotary, along with the profile pointer, which may
// be null.
bool Protocol_Galvo::GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter)
{
    return ProfileRotary::Get(deviceProfile, enabled, axis, unitsPerRotation, diameter);
}

bool Protocol_Galvo::SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter)
{
    return ProfileRotary::Set(deviceProfile, enabled, axis, unitsPerRotation, diameter);
}

bool Protocol_Galvo::IsRotaryEnabled(bool& enabled) { return ProfileRotary::IsEnabled(deviceProfile, enabled); }

bool Protocol_Galvo::SetRotaryEnabled(bool enabled) { return ProfileRotary::SetEnabled(deviceProfile, enabled); }

// Fills the caller's record in place, and leaves it untouched when it returns false.
bool Protocol_Galvo::GetGalvoRotarySettings(GalvoRotarySettings& settings)
{
    if (!deviceProfile)
        return false;
    const ProfileReader reader{*deviceProfile};
    ForEachRotaryField(settings, [&](const char* key, auto& field) { reader.Read(QString::fromLatin1(key), field); });
    return true;
}

bool Protocol_Galvo::SetGalvoRotarySettings(const GalvoRotarySettings& settings)
{
    if (!deviceProfile)
        return false;
    const ProfileWriter writer{*deviceProfile};
    // The field list takes a non-const record, so that one template can serve both directions; the
    // copy lets the caller's stay const.
    GalvoRotarySettings copy = settings;
    ForEachRotaryField(copy, [&](const char* key, auto& field) { writer.Write(QString::fromLatin1(key), field); });
    return true;
}

bool Protocol_Galvo::GetExternalAxisSettings(GalvoExternalAxisSettings& settings, int index)
{
    // Only axes 0 and 1 have keys; any other index is refused before a key is built from it.
    if (!deviceProfile || (index != 0 && index != 1))
        return false;
    const ProfileReader reader{*deviceProfile};
    ForEachExternalField(settings, [&](const char* key, auto& field) { reader.Read(ExternalKey(index, key), field); });
    return true;
}

// Takes the same two indices as the getter, so a record written for axis 0 is read back from the
// same "external0_" keys.
bool Protocol_Galvo::SetExternalAxisSettings(const GalvoExternalAxisSettings& settings, int index)
{
    if (!deviceProfile || (index != 0 && index != 1))
        return false;
    const ProfileWriter writer{*deviceProfile};
    GalvoExternalAxisSettings copy = settings;
    ForEachExternalField(copy, [&](const char* key, auto& field) { writer.Write(ExternalKey(index, key), field); });
    return true;
}

// The reference arguments are not written, so a caller must look at the result before using them.
bool Protocol_Galvo::QueryPosition(float&, float&, float&, float&) { return false; }
bool Protocol_Galvo::JogX(float, float, float, bool) { return false; }
bool Protocol_Galvo::JogY(float, float, float, bool) { return false; }
bool Protocol_Galvo::JogZ(float, float, float, bool) { return false; }
bool Protocol_Galvo::Home() { return false; }

// Reports the transfer as done whatever the data, because GenerateCuts has already handed the job
// to the board.
int Protocol_Galvo::StartJob(const QByteArray&, bool, bool)
{
    return TransferDone;
}

bool Protocol_Galvo::GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra)
{
    // The field is square, so one half-side serves for both axes: a size of 110 puts the centre at
    // (55, 55), the point the board then treats as zero.
    const float centre = GetFieldSize() / 2.0f;
    return BuildGalvoJob(plan, options, out, extra, centre, centre);
}
