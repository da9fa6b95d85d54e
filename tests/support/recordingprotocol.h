#pragma once

#include "gcode/joboutputoptions.h"
#include "gcode/protocol.h"
#include "planning/cutbuilder.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A machine for the job road: its capability answers come from a table
// (name of the query -> answer; a missing name gives the stated default),
// it records the calls of the job road in order ("GenerateCuts file=1",
// "StartJob 12 bytes", "UploadFile 12 bytes upload=0", ...), makes the data
// it is told to and answers StartJob and UploadFile with the result it is
// told (0 done, 1 cancelled, 2 failed). It talks to no machine.
class RecordingProtocol : public Protocol
{
public:
    QMap<QString, bool> answers;
    QString name = QStringLiteral("Recorder");
    QStringList calls;
    QByteArray data = QByteArrayLiteral("G1 X1\n");
    bool generateAnswer = true;
    int transferResult = TransferDone;
    bool positionAnswer = true;
    float position[4] = {0, 0, 0, 0};
    bool userOriginAnswer = true;
    float userOrigin[2] = {0, 0};
    bool rotaryOn = false;
    QByteArray started;
    float estimate = -1;

    bool Answer(const char* query, bool fallback) const
    {
        return answers.value(QString::fromLatin1(query), fallback);
    }

    void ConfigureConnection(Connection* c) override
    {
        connection = c;
        calls << QStringLiteral("ConfigureConnection");
    }
    bool Start() override
    {
        calls << QStringLiteral("Start");
        return Answer("Start", true);
    }
    QString GetName() override { return name; }
    QString GetFileTypeName() override { return QStringLiteral("GCode"); }
    QStringList GetFileExtension() override { return {QStringLiteral("gc")}; }
    bool Home() override { return false; }

    bool IsConnected() override { return Answer("IsConnected", true); }
    bool CanSend() override { return Answer("CanSend", true); }
    bool IsJobRunning() override { return Answer("IsJobRunning", false); }
    bool IsGalvo() override { return Answer("IsGalvo", false); }
    bool IsDoorOpen() override { return Answer("IsDoorOpen", false); }
    bool IsTextProtocol() override { return Answer("IsTextProtocol", false); }
    bool SkipsBoundsCheck() override { return Answer("SkipsBoundsCheck", false); }
    bool HidesFastPausing() override { return Answer("HidesFastPausing", true); }
    bool SupportsGotoOrigin() override { return Answer("SupportsGotoOrigin", true); }
    bool SupportsZAxis() override { return Answer("SupportsZAxis", false); }
    bool UsesRelativeZOnly() override { return Answer("UsesRelativeZOnly", false); }
    bool SupportsMaterialHeight() override { return Answer("SupportsMaterialHeight", false); }
    bool SupportsSupportHeight() override { return Answer("SupportsSupportHeight", false); }
    bool SupportsCylinderCorrection() override { return Answer("SupportsCylinderCorrection", false); }
    bool FindsPortAutomatically() override { return Answer("FindsPortAutomatically", false); }
    bool SupportsRotarySetup() override { return Answer("SupportsRotarySetup", false); }
    bool SupportsFeeder() override { return Answer("SupportsFeeder", false); }
    bool IsRotaryEnabled(bool& enabled) override
    {
        enabled = rotaryOn;
        return Answer("IsRotaryEnabled", true);
    }
    bool GetUserOrigin(float& x, float& y) override
    {
        calls << QStringLiteral("GetUserOrigin");
        x = userOrigin[0];
        y = userOrigin[1];
        return userOriginAnswer;
    }
    bool QueryPosition(float& x, float& y, float& z, float& a) override
    {
        calls << QStringLiteral("QueryPosition");
        x = position[0];
        y = position[1];
        z = position[2];
        a = position[3];
        return positionAnswer;
    }
    bool QueryPositionXY(float& x, float& y) override
    {
        calls << QStringLiteral("QueryPositionXY");
        x = position[0];
        y = position[1];
        return positionAnswer;
    }
    bool JogX(float, float, float, bool) override { return false; }
    bool JogY(float, float, float, bool) override { return false; }
    bool JogZ(float, float, float, bool) override { return false; }

    void SetJobTimeEstimate(float seconds) override
    {
        estimate = seconds;
        calls << QStringLiteral("SetJobTimeEstimate");
    }
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override
    {
        calls << QStringLiteral("GenerateCuts file=%1").arg(extra);
        planShapes = plan.shapes.size();
        lastOptions = options;
        if (generateAnswer)
            out = data;
        return generateAnswer;
    }
    int StartJob(const QByteArray& bytes, bool, bool) override
    {
        calls << QStringLiteral("StartJob %1 bytes").arg(bytes.size());
        started = bytes;
        return transferResult;
    }
    int UploadFile(const QByteArray& bytes, bool, bool upload) override
    {
        calls << QStringLiteral("UploadFile %1 bytes upload=%2").arg(bytes.size()).arg(upload ? 1 : 0);
        return transferResult;
    }

    // The job options and plan size of the last GenerateCuts.
    JobOutputOptions lastOptions;
    int planShapes = -1;
};
