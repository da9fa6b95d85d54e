#pragma once

#include "gcode/protocol_marlin.h"

// LinuxCNC: the program writes job files for it but does not talk to it.
class Protocol_LinuxCNC : public Protocol_Marlin
{
public:
    Protocol_LinuxCNC();
    ~Protocol_LinuxCNC() override;

    QString GetName() override;
    bool SupportsToolIndex() override { return false; }
    bool SupportsLaserCommandChoice() override { return false; }
    bool SupportsInlinePower() override { return false; }
    bool AllowComms() override;
    bool SupportsGotoOrigin() override;
    void SetLaserState(bool on, QByteArray& out, bool force) override;
    bool DwellIsMilliseconds() override;
    bool EndsWithProgramEnd() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    // The analogue output line ("M67 E0 Q") as it is.
    QByteArray PowerRestoreText(const QByteArray& line) override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
};
