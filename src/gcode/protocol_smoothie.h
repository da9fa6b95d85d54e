/*
 * Declares the Smoothieware variant of the G-code protocol. The overrides mostly supply command
 * texts and capability answers that the base class asks for, while pulses are built from a short Z
 * move sized by pulseZDistance.
 */
#pragma once

#include "gcode/protocol_gcode.h"

// Smoothieware: power as a fraction 0..1 with three decimals.
class Protocol_Smoothie : public Protocol_GCode
{
public:
    Protocol_Smoothie();
    ~Protocol_Smoothie() override;

    void LoadSettings() override;
    QString GetName() override;
    bool SupportsDTR() override { return false; }
    void ConfigureConnection(Connection* connection) override;
    bool FindsPortAutomatically() override;
    bool SupportsClustering() override;
    bool SupportsCutThrough() override;
    bool HidesFastPausing() override;
    bool SupportsTestFire() override;
    bool DwellIsMilliseconds() override;
    void EmitPulse(float power, float durationMs, QByteArray& out) override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;

    // EmitPulse travels this distance up and back within the pulse time: for 10 ms each way takes
    // 5 ms, giving 0.01 / 0.005 * 60 = 120 mm/min before unit conversion. The distance is written
    // with two decimals, so values below 0.005 would come out as zero.
    float pulseZDistance = 0.01f;   // mm

    bool SendRawCommand(const QByteArray& command, bool wait) override;
    QByteArray GetHomeCommand() override;
    QByteArray GetPositionQueryCommand() override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
};
