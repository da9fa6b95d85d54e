#pragma once

#include "gcode/protocol_gcode.h"

// Marlin and the firmwares that answer like it. A Marlin machine is never
// homed on start-up by the program.
class Protocol_Marlin : public Protocol_GCode
{
public:
    Protocol_Marlin();
    ~Protocol_Marlin() override;

    void LoadSettings() override;
    QString GetName() override;
    bool HasMachineSettings() override;
    bool SupportsBaudRate() override;
    bool UsesPowerScale() override;
    bool SupportsTestFire() override;
    bool EndsWithProgramEnd() override;

    bool MarlinUseM3 = false;
    bool MarlinUseInlinePower = false;
    int MarlinToolIndex = 0;

    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
};
