#pragma once

#include "gcode/protocol_tarnixcard.h"

// The "Tarnix 2 / Core": a Smoothieware-like controller with power as a
// fraction, a beeper that marks homing and the end of a job, and a card
// under "/sd/".
class Protocol_Tarnix2 : public Protocol_TarnixCard
{
public:
    Protocol_Tarnix2();
    ~Protocol_Tarnix2() override;

    QString GetName() override;
    bool HidesFastPausing() override;
    bool SupportsControllerFiles() override;
    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
    // "!" and "~" when the device says "IsTarnix3"; otherwise empty.
    QByteArray GetPauseCommand() override;
    QByteArray GetResumeCommand() override;
    QByteArray GetReturnCommand(int originMode) override;

    // Uploads the image and, when not empty, the boot and configuration
    // files, then moves them in place and resets the machine. Every step
    // is posted; false at the first failure that stops it.
    bool UpdateFirmware(const QByteArray& image, const QByteArray& bootFile, const QByteArray& config);

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
    QByteArray CardPrefix() const override;
    QString FocusDataPath() const override;
    QString LensDataPath() const override;
};
