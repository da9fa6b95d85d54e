#pragma once

#include "gcode/protocol_grbl.h"

// The first Tarnix generation: GRBL firmware behind the maker's USB bridge.
// Common base of the A3 and A4 models; it has no display name of its own.
class Protocol_Tarnix : public Protocol_GRBL
{
public:
    Protocol_Tarnix();
    ~Protocol_Tarnix() override;

    // A serial connection without a port yet looks for the maker's board;
    // baud rate and DTR stay as the connection has them.
    void ConfigureConnection(Connection* connection) override;
    bool SupportsRotaryAxis(int axis) override;
    bool CanFillSimulatorSettings() override;
    bool FindsPortAutomatically() override;
    bool SupportsClustering() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsCutThrough() override;
    bool SupportsJogCommand() override;
    bool SupportsFocusZ() override;
    bool SupportsSupportHeight() override;
    bool SupportsBlowerSpeed() override;
    bool HidesFastPausing() override;
    bool SupportsTestFire() override;
    bool SupportsRotarySetup() override;
    bool SupportsControllerFiles() override;
};
