#pragma once

#include "gcode/protocol_marlin.h"

// SnapMaker machines: Marlin with their own file header and a support-height
// setting.
class Protocol_SnapMaker : public Protocol_Marlin
{
public:
    Protocol_SnapMaker();
    ~Protocol_SnapMaker() override;

    QString GetName() override;
    bool SupportsToolIndex() override { return false; }
    bool SupportsSupportHeight() override;
    // The rotary module turns the B axis, in degrees.
    bool SupportsRotaryAxis(int axis) override;
    bool IsRotaryAxisInDegrees(int axis) override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
};
