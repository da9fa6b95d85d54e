#pragma once

#include "gcode/protocol_grbl.h"

// GRBL ported to LPC boards: a large receive buffer, terse numbers and modal
// motion words.
class Protocol_GRBL_LPC : public Protocol_GRBL
{
public:
    Protocol_GRBL_LPC();
    ~Protocol_GRBL_LPC() override;

    QString GetName() override;
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    bool SupportsBaudRate() override;
    bool FindsPortAutomatically() override;
    bool SupportsConstantPowerOption() override;
};
