#pragma once

#include "support/recordingprotocol.h"

// A machine for the move panel and the jog keys: besides what the job
// recorder answers and records, it writes every motion and laser command it
// is handed into `moves`, one text each, numbers in their shortest form:
//   "JogX 10 100 0 rel" (distance, speed, power, abs|rel; JogY, JogZ, JogA),
//   "MoveTo 90 90 100 0 abs", "Start X -1 100", "Stop", "Home",
//   "Raw <bytes> wait|nowait", "Focus 100", "SetOrigin", "ClearOrigin",
//   "SetFinish", "Speed <step>", "Power <step>" (live overrides).
// The test-fire commands are the bytes "FIRE <power>" and "OFF". Each answer
// comes from the table (`answers`, the name of the operation), true when
// absent, except the abilities noted below.
class JogRecordingProtocol : public RecordingProtocol
{
public:
    QStringList moves;

    static QString N(float v) { return QString::number(double(v)); }

    bool JogX(float d, float speed, float power, bool absolute) override { return Jog("JogX", d, speed, power, absolute); }
    bool JogY(float d, float speed, float power, bool absolute) override { return Jog("JogY", d, speed, power, absolute); }
    bool JogZ(float d, float speed, float power, bool absolute) override { return Jog("JogZ", d, speed, power, absolute); }
    bool JogA(float d, float speed, float power, bool absolute) override { return Jog("JogA", d, speed, power, absolute); }
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override
    {
        moves << QStringLiteral("MoveTo %1 %2 %3 %4 %5")
                     .arg(N(x), N(y), N(speed), N(power), absolute ? QStringLiteral("abs") : QStringLiteral("rel"));
        return Answer("MoveTo", true);
    }
    bool StartContinuousJog(char axis, int direction, float speed) override
    {
        moves << QStringLiteral("Start %1 %2 %3").arg(QLatin1Char(axis)).arg(direction > 0 ? "+1" : "-1").arg(N(speed));
        return Answer("StartContinuousJog", true);
    }
    bool StopContinuousJog(char, int) override
    {
        moves << QStringLiteral("Stop");
        return true;
    }
    bool Home() override
    {
        moves << QStringLiteral("Home");
        return true;
    }
    bool AutoFocus(float speed) override
    {
        moves << QStringLiteral("Focus %1").arg(N(speed));
        return true;
    }
    bool SetUserOriginHere() override
    {
        moves << QStringLiteral("SetOrigin");
        return true;
    }
    bool ClearUserOrigin() override
    {
        moves << QStringLiteral("ClearOrigin");
        return true;
    }
    bool SetFinishPositionHere() override
    {
        moves << QStringLiteral("SetFinish");
        return true;
    }
    bool SendRawCommand(const QByteArray& bytes, bool wait) override
    {
        moves << QStringLiteral("Raw %1 %2").arg(QString::fromLatin1(bytes), wait ? "wait" : "nowait");
        return Answer("SendRawCommand", true);
    }
    bool AdjustFeedOverride(int step) override
    {
        moves << QStringLiteral("Speed %1").arg(step);
        return true;
    }
    bool AdjustPowerOverride(int step) override
    {
        moves << QStringLiteral("Power %1").arg(step);
        return true;
    }
    QByteArray TestFireOn(float power) override { return "FIRE " + N(power).toLatin1(); }
    QByteArray TestFireOff() override { return "OFF"; }

    bool SupportsTestFire() override { return Answer("SupportsTestFire", true); }
    bool SupportsZJog() override { return Answer("SupportsZJog", true); }
    bool SupportsAJog() override { return Answer("SupportsAJog", true); }
    bool SupportsFocusZ() override { return Answer("SupportsFocusZ", true); }
    bool SupportsUserOrigin() override { return Answer("SupportsUserOrigin", true); }
    bool SupportsFinishPosition() override { return Answer("SupportsFinishPosition", true); }
    bool SupportsContinuousJogXY() override { return Answer("SupportsContinuousJogXY", true); }
    bool SupportsContinuousJogZ() override { return Answer("SupportsContinuousJogZ", false); }
    bool SupportsContinuousJogA() override { return Answer("SupportsContinuousJogA", false); }
    bool SupportsStepJogXY() override { return Answer("SupportsStepJogXY", true); }
    bool SupportsStepJogZ() override { return Answer("SupportsStepJogZ", true); }
    bool SupportsStepJogA() override { return Answer("SupportsStepJogA", true); }
    bool IsZJogInverted() override { return Answer("IsZJogInverted", false); }

private:
    bool Jog(const char* op, float d, float speed, float power, bool absolute)
    {
        moves << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(QLatin1String(op), N(d), N(speed), N(power),
                          absolute ? QStringLiteral("abs") : QStringLiteral("rel"));
        return Answer(op, true);
    }
};
