#pragma once

#include <QString>

#include <array>

class DeviceProfile;

// The device settings of an LMC galvo marker, with the values they have
// before the device is read. Field size is not a key: it comes from the
// device's work area.
struct JczSettings
{
    float frameSpeed = 4000;  // mm/s
    float maxSpeed = 7000;    // mm/s
    int laserOnTC = 100;      // µs
    int laserOffTC = 100;
    int endTC = 100;
    int polygonTC = 100;
    QString correctionFile;
    // The Intel HEX card driver a board without its controller program
    // is given; the user chooses it, nothing is fetched.
    QString cardDriverFile;
    float fieldOffsetX = 0;   // mm
    float fieldOffsetY = 0;
    float fieldAngle = 0;     // degrees
    float fieldSize = 100;    // mm
    bool galvo1IsX = true;
    float galvo1Sign = 1;
    float galvo1Scale = 1;
    float galvo1Bulge = 1;
    float galvo1Skew = 1;
    float galvo1Trapezoid = 1;
    float galvo2Sign = 1;
    float galvo2Scale = 1;
    float galvo2Bulge = 1;
    float galvo2Skew = 1;
    float galvo2Trapezoid = 1;
    bool corScaleOverride = false;
    float jumpSpeed = 4000;   // mm/s
    int minJumpDelay = 200;   // µs
    int maxJumpDelay = 400;
    float maxJumpDistance = 10; // mm
    int laserType = 1;        // 0 CO2, 1 fiber, 2 UV, 3 fiber with a simmer current
    int fiberType = 0;        // 1 and 3 are MOPA sources
    float minFreq = 20;       // kHz
    float maxFreq = 80;
    float ticklePulse = 1;    // µs
    float tickleFreq = 5;     // kHz
    bool tickleEnable = true;
    bool pwmEnabled = true;
    bool qPulseWidthEnabled = false;
    bool oscillatorOnDemand = false;
    float openMODelay = 8000; // µs
    float uvMinPulse = 1;
    float uvMaxPulse = 20;
    float spiSimmer = 0;      // 0..1
    bool co2FpkEnable = false;
    float co2FpkStart = 10;   // percent of the period
    float co2FpkIncrement = 10;
    int readyPortBit = -1;    // output bits 0..15, -1 not used
    int busyPortBit = -1;
    int redLightPortBit = -1;
    bool readyBitHigh = true;
    bool busyBitHigh = true;
    bool redLightBitHigh = true;
    int startFramePortBit = -1; // input bits 0..15, -1 not used
    int startMarkPortBit = -1;
    int stopMarkPortBit = -1;
    int doorProtectPortBit = -1;
    bool startFrameBitHigh = true;
    bool startMarkBitHigh = true;
    bool stopMarkBitHigh = true;
    bool doorProtectBitHigh = true;
    bool startMarkPulseMode = true;
    int doneMarkPortBit = -1;
    bool doneMarkBitHigh = true;
    int doneMarkDuration = 50; // ms
    bool redLightAlways = false;
    bool redLightBlanking = false;
    int redLightJumpDelay = 100; // µs
    float redDotOffsetX = 0;  // mm
    float redDotOffsetY = 0;
    float redDotScaleX = 1;
    float redDotScaleY = 1;
    float redDotRestX = 0;    // mm
    float redDotRestY = 0;

    // One keyed field: its device key and where it lives, by its type.
    struct Field
    {
        const char* key;
        float JczSettings::*asFloat;
        int JczSettings::*asInt;
        bool JczSettings::*asBool;
        QString JczSettings::*asText;
    };
    static constexpr int kFieldCount = 71;
    // Every keyed field in the order the device is read.
    static const std::array<Field, kFieldCount>& Fields();

    // Reads every keyed field from the device; a key that is absent or of
    // another type leaves its field as it was. The correction file is
    // emptied first.
    void Read(const DeviceProfile& profile);
};
