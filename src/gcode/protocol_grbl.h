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
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    float GetPowerScale() override;
    void SetPowerScale(float scale) override;
    bool IsGrbl() override;
    bool HasMachineSettings() override;
    bool CanFillSimulatorSettings() override;
    bool FillSimulatorSettings(SimulatorSettings& settings) override;
    void GetFirmwareSettingInfo(QVector<FirmwareSettingInfo>& table) override;
    bool ReadFirmwareSettings(QMap<int, QVariant>& values) override;
    // Sends the changed values, "$22" first; false at the first line the
    // controller does not acknowledge (lines before it stay applied).
    bool WriteFirmwareSettings(const QMap<int, QVariant>& values) override;
    QMap<QString, int> GetAxisStepsMap(const QMap<int, QVariant>& settings) override;
    bool SupportsAxisCalibration() override;
    bool SupportsBaudRate() override;
    bool SupportsClustering() override;
    bool SupportsFocusZ() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsCutThrough() override;
    bool UsesPowerScale() override;
    bool SupportsAirAssistChoice() override { return true; }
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
    // "$J=" jogs when the controller has them and the device enables them,
    // else the plain moves.
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override;
    bool JogZ(float distance, float speed, float power, bool absolute) override;
    bool JogA(float distance, float speed, float power, bool absolute) override;
    // Work zero of one axis (0 X, 1 Y, 2 Z) at the head.
    bool SetOriginHere(int axis) override;
    QByteArray TestFireOn(float power) override;
    QByteArray TestFireOff() override;
    bool AdjustFeedOverride(int step) override;
    bool AdjustPowerOverride(int step) override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;

    // The serial line's DTR signal; from the device's "EnableDTR".
    bool dtrEnabled = false;
};
