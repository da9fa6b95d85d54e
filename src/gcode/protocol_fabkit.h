#pragma once

#include "gcode/protocol_gcode.h"

// FabKit machines: a Smoothieware-like controller on USB serial. The job
// writer and most commands are the G-code family's; homing, focus, air
// assist and the connection set-up are the machine's own.
class Protocol_FabKit : public Protocol_GCode
{
public:
    Protocol_FabKit();
    ~Protocol_FabKit() override;

    QString GetName() override;
    void ConfigureConnection(Connection* connection) override;
    bool SendRawCommand(const QByteArray& command, bool wait) override;
    bool FindsPortAutomatically() override;
    bool SupportsFocusZ() override;
    bool HidesFastPausing() override;

    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    QByteArray GetLaserCommand(bool on, bool dynamic) override;
    QByteArray GetAirAssistCommand(bool on, const CutSetting* layer) override;
    QByteArray GetFocusProbeCommand() override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
};
