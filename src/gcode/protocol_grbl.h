#pragma once

#include "gcode/protocol_gcode.h"

// GRBL 1.1f and later in variable-power mode (M4), and the base of the GRBL
// variants.
class Protocol_GRBL : public Protocol_GCode
{
public:
    Protocol_GRBL();
    ~Protocol_GRBL() override;

    // Takes the connection; a serial one gets the device's "BaudRate" and
    // "EnableDTR" and text mode. Then the connection is opened.
    void ConfigureConnection(Connection* connection) override;
    QString GetName() override;
    bool IsGrbl() override;
    bool HasMachineSettings() override;
    bool CanFillSimulatorSettings() override;
    bool FillSimulatorSettings(SimulatorSettings& settings) override;
    bool SupportsBaudRate() override;
    bool SupportsClustering() override;
    bool SupportsFocusZ() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsCutThrough() override;
    bool UsesPowerScale() override;
    bool SupportsTestFire() override;
    bool SupportsContinuousJogXY() override;
    bool SupportsJogCommand() override;
    bool DwellIsMilliseconds() override;
    QByteArray GetLaserModeWord() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;

    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    QByteArray GetPauseCommand() override;
    QByteArray GetResumeCommand() override;
    bool SupportsLiveOverrides() override;
    bool AdjustFeedOverride(int step) override;
    bool AdjustPowerOverride(int step) override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;

    // The serial line's DTR signal; from the device's "EnableDTR".
    bool dtrEnabled = false;
};
