#pragma once

#include "controller/lensdataholder.h"
#include "gcode/protocol_grbl.h"

#include <QList>

// iLaser machines: GRBL that also answers two query bytes with its model,
// versions, camera calibration and temperature sensors, and takes the
// camera calibration back in one command. Its focus probe depends on the
// hardware version and a configurable Z focus offset.
class Protocol_GRBL_iLaser : public Protocol_GRBL, public LensDataHolder
{
public:
    Protocol_GRBL_iLaser();
    ~Protocol_GRBL_iLaser() override;

    QString GetName() override;
    bool SupportsBaudRate() override;
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    bool SupportsClustering() override;
    bool SupportsConstantPowerOption() override;
    bool SupportsJogCommand() override;
    bool SupportsFocusZ() override;
    bool SupportsZFocusOffset() override;
    float GetDefaultZFocusOffset() override;
    void LoadZFocusOffset() override;
    // Back to the default focus offset, read again from the device at the
    // next LoadZFocusOffset (after the device settings changed it).
    void ReloadZFocusOffset()
    {
        zFocusOffset = GetDefaultZFocusOffset();
        zFocusOffsetToLoad = true;
    }
    QByteArray GetFocusProbeCommand() override;

    // Asks for model, versions and camera values (0xB2). False, with the
    // previous values kept, when the reply is missing or not an "INFO:" line.
    bool QueryDeviceInfo();
    // Asks for the sensor readings (0xB1) and computes the temperatures from
    // the first, fourth and third. False, with the previous values kept,
    // when the reply carries no "ADC:" part.
    bool QueryTemperatures();
    bool RestoreLensData() override;
    bool WriteLensData() override;

    // The reply parts on their own (also for the fuzz target); false for a
    // reply they do not take, which then changes nothing.
    bool ReadInfoReply(const QByteArray& reply);
    bool ReadTemperatureReply(const QByteArray& reply);
    // A platinum sensor of 100 ohms at 0 °C behind the board's divider.
    static float TemperatureOf(int reading);
    // The "SetCameraValue:" command from the device settings.
    QByteArray CameraValueCommand() const;

    QByteArray modelName;
    QByteArray hardwareVersion;
    QByteArray softwareVersion;
    QList<int> sensorReadings;
    QList<float> cameraValues;
    float temperatures[3] = {0.0f, 0.0f, 0.0f};
    float zFocusOffset = 6.0f;
    bool zFocusOffsetToLoad = true;

private:
    bool MachineIdle();
};
