/*
 * Overrides the shared G-code protocol where CanCam devices differ. ConfigureConnection opens the
 * link and CreateStreamThread supplies the sender, while the two Emit methods append moves to the
 * caller's buffer and get the laser switching text from GetLaserCommand.
 */
#pragma once

#include "gcode/protocol_gcode.h"

// CanCam controllers: GRBL-like replies, constant power, power as a fraction.
class Protocol_CanCam : public Protocol_GCode
{
public:
    Protocol_CanCam();
    ~Protocol_CanCam() override;

    QString GetName() override;
    void ConfigureConnection(Connection* connection) override;
    int GetBaudRate() override;
    void SetBaudRate(int baud) override;
    float GetPowerScale() override;
    void SetPowerScale(float scale) override;
    bool SupportsBaudRate() override;
    bool SupportsFocusZ() override;
    bool UsesPowerScale() override;
    float EmitMove(int mode, const Point2& target, QByteArray& out, bool hasZ, float z, bool force) override;
    void EmitRasterSegment(int mode, const Point2& target, QByteArray& out, bool rapidAllowed) override;

    QByteArray GetHomeCommand() override;
    QByteArray GetAbortCommand() override;
    // `dynamic` changes nothing here: on gives M03 either way.
    QByteArray GetLaserCommand(bool on, bool dynamic) override;

protected:
    std::unique_ptr<Protocol_GCode_Thread> CreateStreamThread() override;
};
