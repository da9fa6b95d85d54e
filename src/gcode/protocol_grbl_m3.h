#pragma once

#include "gcode/protocol_grbl.h"

// GRBL 1.1e and earlier in constant-power mode (M3), without jog commands.
class Protocol_GRBL_M3 : public Protocol_GRBL
{
public:
    Protocol_GRBL_M3();
    ~Protocol_GRBL_M3() override;

    QString GetName() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsContinuousJogXY() override;
    bool SupportsJogCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
};
