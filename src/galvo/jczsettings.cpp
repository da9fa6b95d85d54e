/*
 * Fills the settings from a device profile by walking one constant table that ties each text key
 * to a member of the struct. A row holds four member pointers with one of them set, and that one
 * decides both which typed getter is asked and where the value lands. Read and Fields use the same
 * table, so a row added there is loaded and listed alike. A member without a row, such as
 * fieldSize, is left alone by Read.
 */
#include "galvo/jczsettings.h"

#include "devicecore/deviceprofile.h"

namespace {

using S = JczSettings;
using F = JczSettings::Field;

// Each of these four helpers fills one pointer slot and leaves the others null, and the parameter
// type makes the compiler refuse a key tied to a member of another type. The values are given by
// position, so they must follow the order of the members in Field.
constexpr F Real(const char* key, float S::*field) { return F{key, field, nullptr, nullptr, nullptr}; }
constexpr F Whole(const char* key, int S::*field) { return F{key, nullptr, field, nullptr, nullptr}; }
constexpr F Flag(const char* key, bool S::*field) { return F{key, nullptr, nullptr, field, nullptr}; }
constexpr F Text(const char* key, QString S::*field) { return F{key, nullptr, nullptr, nullptr, field}; }

// The row count must match kFieldCount. Extra rows do not compile, but missing ones would be
// filled with null pointers, and Read would then take its text branch with no member to write to.
const std::array<F, S::kFieldCount> kFields = {{
    Real("FrameSpeed", &S::frameSpeed),
    Real("MaxSpeed", &S::maxSpeed),
    Whole("Default_LaserOn_TC", &S::laserOnTC),
    Whole("Default_LaserOff_TC", &S::laserOffTC),
    Whole("Default_End_TC", &S::endTC),
    Whole("Default_Polygon_TC", &S::polygonTC),
    Text("CorrectionFile", &S::correctionFile),
    Text("CardDriverFile", &S::cardDriverFile),
    Real("FieldOffsetX", &S::fieldOffsetX),
    Real("FieldOffsetY", &S::fieldOffsetY),
    Real("FieldAngle", &S::fieldAngle),
    Flag("Galvo_1_is_X", &S::galvo1IsX),
    Real("Galvo_1_Sign", &S::galvo1Sign),
    Real("Galvo_1_Scale", &S::galvo1Scale),
    Real("Galvo_1_Bulge", &S::galvo1Bulge),
    Real("Galvo_1_Skew", &S::galvo1Skew),
    Real("Galvo_1_Trapezoid", &S::galvo1Trapezoid),
    Real("Galvo_2_Sign", &S::galvo2Sign),
    Real("Galvo_2_Scale", &S::galvo2Scale),
    Real("Galvo_2_Bulge", &S::galvo2Bulge),
    Real("Galvo_2_Skew", &S::galvo2Skew),
    Real("Galvo_2_Trapezoid", &S::galvo2Trapezoid),
    Flag("CorScaleOverride", &S::corScaleOverride),
    Real("Default_JumpSpeed", &S::jumpSpeed),
    Whole("Default_MinJumpDelay", &S::minJumpDelay),
    Whole("Default_MaxJumpDelay", &S::maxJumpDelay),
    Real("Default_MaxJumpDistance", &S::maxJumpDistance),
    Whole("Laser_Type", &S::laserType),
    Whole("Laser_FiberType", &S::fiberType),
    Real("Laser_MinFreq", &S::minFreq),
    Real("Laser_MaxFreq", &S::maxFreq),
    Real("Laser_TicklePulse", &S::ticklePulse),
    Real("Laser_TickleFreq", &S::tickleFreq),
    Flag("Laser_TickleEnable", &S::tickleEnable),
    Flag("Laser_PWMEnabled", &S::pwmEnabled),
    Flag("Laser_QPulseWidthEnabled", &S::qPulseWidthEnabled),
    Flag("Laser_OscillatorOnDemand", &S::oscillatorOnDemand),
    Real("Laser_OpenMODelay", &S::openMODelay),
    Real("Laser_UV_MinPulse", &S::uvMinPulse),
    Real("Laser_UV_MaxPulse", &S::uvMaxPulse),
    Real("Laser_SPI_Simmer", &S::spiSimmer),
    Flag("Laser_CO2FPKEnable", &S::co2FpkEnable),
    Real("Laser_CO2FPKStart", &S::co2FpkStart),
    Real("Laser_CO2FPKIncrement", &S::co2FpkIncrement),
    Whole("ReadyPortBit", &S::readyPortBit),
    Whole("BusyPortBit", &S::busyPortBit),
    Whole("RedLightPortBit", &S::redLightPortBit),
    Flag("ReadyBitHigh", &S::readyBitHigh),
    Flag("BusyBitHigh", &S::busyBitHigh),
    Flag("RedLightBitHigh", &S::redLightBitHigh),
    Whole("StartFramePortBit", &S::startFramePortBit),
    Whole("StartMarkPortBit", &S::startMarkPortBit),
    Whole("StopMarkPortBit", &S::stopMarkPortBit),
    Whole("DoorProtectPortBit", &S::doorProtectPortBit),
    Flag("StartFrameBitHigh", &S::startFrameBitHigh),
    Flag("StartMarkBitHigh", &S::startMarkBitHigh),
    Flag("StopMarkBitHigh", &S::stopMarkBitHigh),
    Flag("DoorProtectBitHigh", &S::doorProtectBitHigh),
    Flag("StartMarkPulseMode", &S::startMarkPulseMode),
    Whole("DoneMarkPortBit", &S::doneMarkPortBit),
    Flag("DoneMarkBitHigh", &S::doneMarkBitHigh),
    Whole("DoneMarkDuration", &S::doneMarkDuration),
    Flag("RedLightAlways", &S::redLightAlways),
    Flag("RedLightBlanking", &S::redLightBlanking),
    Whole("RedLightJumpDelay", &S::redLightJumpDelay),
    Real("RedDotOffsetX", &S::redDotOffsetX),
    Real("RedDotOffsetY", &S::redDotOffsetY),
    Real("RedDotScaleX", &S::redDotScaleX),
    Real("RedDotScaleY", &S::redDotScaleY),
    Real("RedDotRestX", &S::redDotRestX),
    Real("RedDotRestY", &S::redDotRestY),
}};

} // namespace

const std::array<JczSettings::Field, JczSettings::kFieldCount>& JczSettings::Fields()
{
    return kFields;
}

// Reading again into the same object keeps earlier numbers and flags for keys the new profile
// lacks; defaults come back only with a fresh object.
void JczSettings::Read(const DeviceProfile& profile)
{
    // Both paths are emptied so that a profile without these keys cannot inherit the files of a
    // device read before.
    correctionFile.clear();
    cardDriverFile.clear();
    for (const Field& f : kFields) {
        const QString key = QString::fromLatin1(f.key);
        // The first pointer that is set picks the getter: the Galvo_1_is_X row fails the float and
        // int tests and goes to GetBool, which is given galvo1IsX. A pointer to the first member,
        // frameSpeed, still counts as set, because a member pointer at offset 0 differs from null.
        // Text needs no test, being the one kind left.
        if (f.asFloat)
            profile.GetFloat(key, this->*f.asFloat);
        else if (f.asInt)
            profile.GetInt(key, this->*f.asInt);
        else if (f.asBool)
            profile.GetBool(key, this->*f.asBool);
        else
            profile.GetString(key, this->*f.asText);
    }
}
