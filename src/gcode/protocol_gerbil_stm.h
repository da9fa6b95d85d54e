#pragma once

#include "gcode/protocol_grbl.h"

// The Gerbil controller, a GRBL port on STM boards with a fixed port speed.
class Protocol_Gerbil_STM : public Protocol_GRBL
{
public:
    Protocol_Gerbil_STM();
    ~Protocol_Gerbil_STM() override;

    QString GetName() override;
    bool SupportsDTR() override { return false; }
    void ConfigureConnection(Connection* connection) override;
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    bool SupportsBaudRate() override;
    bool FindsPortAutomatically() override;
    bool SupportsConstantPowerOption() override;
    bool DwellIsMilliseconds() override;
};
