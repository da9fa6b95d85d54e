#pragma once

#include "controller/protocol.h"

#include <atomic>

// The base of the galvo marking protocols: the answers every galvo marker
// gives alike (capabilities, the rotary and external-axis records kept in
// the device, the job that is streamed while it is built), and the two
// operations galvo tools add. Each board family supplies the rest.
class Protocol_Galvo : public Protocol
{
    Q_OBJECT
public:
    Protocol_Galvo();
    ~Protocol_Galvo() override;

    bool SupportsUserOrigin() override { return true; }
    bool SupportsGotoOrigin() override { return true; }
    bool IsGalvo() override { return true; }
    bool SupportsRubberBandFrame() override { return true; }
    bool UsesRedLightFrame() override { return true; }
    bool SupportsFrequency() override { return true; }
    bool SupportsCylinderCorrection() override { return true; }
    // A UV source takes no power: its layers set a pulse width instead,
    // with two decimals.
    bool SupportsPowerSetting() override { return GetLaserType() != kLaserUV; }
    bool UsesFinePulseWidth() override { return GetLaserType() == kLaserUV; }

    // The generic rotary dialog offers the first axis choice only, in steps.
    bool SupportsRotaryAxis(int axis) override { return axis < 2; }
    bool IsRotaryAxisInDegrees(int) override { return false; }
    int GetRotaryAxisUnits(int) override { return 2; }
    int GetRotaryUnit(int) override { return 2; }
    bool GetRotarySettings(bool& enabled, int& axis, float& unitsPerRotation, float& diameter) override;
    bool SetRotarySettings(bool enabled, int axis, float unitsPerRotation, float diameter) override;
    bool IsRotaryEnabled(bool& enabled) override;
    bool SetRotaryEnabled(bool enabled) override;
    bool GetGalvoRotarySettings(GalvoRotarySettings& settings) override;
    bool SetGalvoRotarySettings(const GalvoRotarySettings& settings) override;
    bool GetExternalAxisSettings(GalvoExternalAxisSettings& settings, int index) override;
    bool SetExternalAxisSettings(const GalvoExternalAxisSettings& settings, int index) override;

    // Galvo heads have no position to report and do not jog or home.
    bool QueryPosition(float& x, float& y, float& z, float& a) override;
    bool JogX(float distance, float speed, float power, bool absolute) override;
    bool JogY(float distance, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool Home() override;

    // The job is streamed while it is built, so starting it has nothing
    // left to do.
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;
    // Builds and streams the job around the centre of the field.
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override;
    // Turns the plan into marking commands around the field centre (mm)
    // and hands them to the board as they are made.
    virtual bool BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra,
                               float centreX, float centreY) = 0;
    using Protocol::BuildGalvoJob;

    // A neutral calibration for the lens-correction wizard: no correction
    // file, field 100 mm, no offset or angle, galvo 1 on X, signs, scales
    // and distortions 1. The device is not changed.
    virtual void ResetFieldCalibration() = 0;
    // Tells outside equipment that a marking step has finished.
    virtual void SignalMarkDone() = 0;
    // Ends a run of several jobs: runs the end-of-job step that the board
    // skipped while MultiJobRunActive was set, when it skipped one, and
    // waits at most 2000 ms for the board to finish. Boards without such a
    // step do nothing.
    virtual void FinishRun() {}

    // The side of the square field in millimetres.
    virtual float GetFieldSize() const = 0;

    static constexpr int kLaserCO2 = 0;
    static constexpr int kLaserFiber = 1;
    static constexpr int kLaserUV = 2;
    // "Laser_Type" as last read.
    virtual int GetLaserType() const = 0;
};

// Set while a tool marks several jobs in a row (rotary slices, repeat
// marking): the marking board then skips its end-of-job step and the
// job-completed event until the tool clears it or calls FinishRun. The
// board's thread reads it.
extern std::atomic<bool> MultiJobRunActive;
