#pragma once

class DeviceProfile;
class Protocol;

// The machine kinematics the job-time estimate runs on (speeds in mm/s,
// accelerations in mm/s²). A device profile keeps them under "Sim_" keys;
// the third-axis values have no key and are never stored, nor is the
// planner depth, which the controller itself tells.
class SimulatorSettings
{
public:
    SimulatorSettings() = default;

    // The kinematics of a galvo marker over the general defaults: mirrors
    // move far faster than a gantry (speeds 7000 mm/s, accelerations
    // 1500000 mm/s²); the corner values and both factors stay.
    void SetGalvoDefaults();

    // Reads the keyed values with the profile's typed getters; a missing key
    // keeps the value. Nothing happens without a profile.
    void LoadFromProfile(const DeviceProfile* profile);

    // Asks the protocol to fill the record from the controller's own speed
    // and acceleration settings; true when it filled anything. Without a
    // protocol, or from one that cannot, nothing changes.
    bool FillFromProtocol(Protocol* protocol);

    // Takes the planner depth of the device's controller
    // (`Protocol::GetPlannerBlocks`); without a protocol, 0.
    void TakePlannerDepth(Protocol* protocol);

    // For controllers that move a rapid at each axis's own maximum rate (the
    // GRBL family): the rapid speed becomes the largest speed those rates
    // allow in any direction, hypot(MaxSpeedX, MaxSpeedY), so that every
    // rapid is limited per axis as a cut is, and never by one mean speed.
    void SetPerAxisRapids();

    // Writes the thirteen keyed values, numbers from their single-precision
    // value and "Sim_FastWhiteScan" as a bool. Nothing happens without a
    // profile; other settings are left alone.
    void WriteToProfile(DeviceProfile* profile) const;

    float MaxSpeedX = 500;
    float MaxSpeedY = 400;
    float MaxSpeedZ = 100;
    float MaxAccelX = 3000;
    float MaxAccelY = 3000;
    float MaxAccelZ = 1000;
    float ScanAccelX = 3000;
    float ScanAccelY = 3000;
    float ScanAccelZ = 1000;
    float CornerTolerance = 0.01f;
    float MinCornerSpeed = 1;
    float RapidSpeed = 400;
    bool FastWhiteScan = false;
    float FastWhiteScanSpeed = 400;   // 0: the rapid speed
    float SpeedFactor = 1;
    float GlobalFactor = 1;
    // Blocks the controller's planner looks ahead over; 0 when it reports
    // none (the simulator then keeps its own ring).
    int PlannerBlocks = 0;
};
