/*
 * Moves the simulator's kinematics between the settings record, a device profile and the
 * controller's protocol. Loading and saving walk one table of keys and member pointers, so a
 * number added to the table is both read and written. The other methods overwrite fields in place,
 * so the order of calls matters: a later one replaces what an earlier one set.
 */
#include "planning/simulatorsettings.h"

#include <cmath>

#include "devicecore/deviceprofile.h"
#include "controller/protocol.h"

namespace {

// The pointer to member lets the same entry serve a mutable record when loading and a const one
// when writing.
struct KeyedValue
{
    const char* key;
    float SimulatorSettings::*member;
};

// The profile keys of the numbers, in the order they are written;
// "Sim_FastWhiteScan" (a bool) goes between the last two.
constexpr KeyedValue kNumbersBeforeFlag[] = {
    {"Sim_MaxSpeedX", &SimulatorSettings::MaxSpeedX},
    {"Sim_MaxSpeedY", &SimulatorSettings::MaxSpeedY},
    {"Sim_MaxAccelX", &SimulatorSettings::MaxAccelX},
    {"Sim_MaxAccelY", &SimulatorSettings::MaxAccelY},
    {"Sim_ScanAccelX", &SimulatorSettings::ScanAccelX},
    {"Sim_ScanAccelY", &SimulatorSettings::ScanAccelY},
    {"Sim_RapidSpeed", &SimulatorSettings::RapidSpeed},
    {"Sim_CornerTolerance", &SimulatorSettings::CornerTolerance},
    {"Sim_GlobalFactor", &SimulatorSettings::GlobalFactor},
    {"Sim_SpeedFactor", &SimulatorSettings::SpeedFactor},
    {"Sim_MinCornerSpeed", &SimulatorSettings::MinCornerSpeed},
};
constexpr KeyedValue kFastWhiteScanSpeed = {"Sim_FastWhiteScanSpeed", &SimulatorSettings::FastWhiteScanSpeed};
constexpr const char* kFastWhiteScan = "Sim_FastWhiteScan";

} // namespace

// The Z limits are not touched either and keep what they held before the call.
void SimulatorSettings::SetGalvoDefaults()
{
    MaxSpeedX = 7000;
    MaxSpeedY = 7000;
    MaxAccelX = 1500000;
    MaxAccelY = 1500000;
    ScanAccelX = 1500000;
    ScanAccelY = 1500000;
    RapidSpeed = 7000;
}

void SimulatorSettings::LoadFromProfile(const DeviceProfile* profile)
{
    if (!profile)
        return;
    for (const KeyedValue& v : kNumbersBeforeFlag)
        profile->GetFloat(QLatin1String(v.key), this->*v.member);
    profile->GetBool(QLatin1String(kFastWhiteScan), FastWhiteScan);
    profile->GetFloat(QLatin1String(kFastWhiteScanSpeed.key), this->*kFastWhiteScanSpeed.member);
}

void SimulatorSettings::WriteToProfile(DeviceProfile* profile) const
{
    if (!profile)
        return;
    for (const KeyedValue& v : kNumbersBeforeFlag)
        profile->SetFloat(QLatin1String(v.key), this->*v.member);
    profile->SetBool(QLatin1String(kFastWhiteScan), FastWhiteScan);
    profile->SetFloat(QLatin1String(kFastWhiteScanSpeed.key), this->*kFastWhiteScanSpeed.member);
}

bool SimulatorSettings::FillFromProtocol(Protocol* protocol)
{
    return protocol && protocol->FillSimulatorSettings(*this);
}

void SimulatorSettings::TakePlannerDepth(Protocol* protocol)
{
    // Assigned even without a protocol, so that the depth of an earlier controller does not
    // linger.
    PlannerBlocks = protocol ? protocol->GetPlannerBlocks() : 0;
}

void SimulatorSettings::SetPerAxisRapids()
{
    // Not recomputed when the axis maxima change later, so they must be final by now. The default
    // 500 and 400 give about 640.3 mm/s.
    RapidSpeed = float(std::hypot(double(MaxSpeedX), double(MaxSpeedY)));
}
