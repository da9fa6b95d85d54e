#pragma once

#include "controller/protocol.h"
#include "gcode/protocol_gcode.h"
#include "controller/protocolmsgcallback.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The smallest protocol: every operation the base leaves open answers false
// or nothing, and the jogs are recorded and answer as told.
class PlainProtocol : public Protocol
{
public:
    void ConfigureConnection(Connection* c) override { connection = c; }
    bool Start() override { return false; }
    QString GetName() override { return QStringLiteral("plain"); }
    QString GetFileTypeName() override { return QString(); }
    QStringList GetFileExtension() override { return {}; }
    bool Home() override { return false; }
    int StartJob(const QByteArray&, bool, bool) override { return TransferFailed; }
    bool GenerateCuts(CutBuilder&, JobOutputOptions&, QByteArray&, int) override { return false; }
    bool QueryPosition(float& x, float& y, float& z, float& a) override
    {
        x = 1;
        y = 2;
        z = 3;
        a = 4;
        return positionAnswer;
    }
    bool JogX(float d, float s, float p, bool abs) override { return Jog('X', d, s, p, abs); }
    bool JogY(float d, float s, float p, bool abs) override { return Jog('Y', d, s, p, abs); }
    bool JogZ(float d, float s, float p, bool abs) override { return Jog('Z', d, s, p, abs); }

    void Report(const QString& text, int code) const { ReportMessage(text, code); }

    QString jogs;               // "X1,10,5,a;" per jog
    QString failingAxes;        // jogs on these axes answer false
    bool positionAnswer = true;

private:
    bool Jog(char axis, float d, float s, float p, bool abs)
    {
        jogs += QStringLiteral("%1%2,%3,%4,%5;").arg(QChar::fromLatin1(axis)).arg(d).arg(s).arg(p).arg(abs ? "a" : "r");
        return !failingAxes.contains(QChar::fromLatin1(axis));
    }
};

// The classic G-code protocol with nothing of a flavour.
class PlainGCode : public Protocol_GCode
{
public:
    ~PlainGCode() override { StopStreamThread(); }
    QString GetName() override { return QStringLiteral("plain G-code"); }
};

// Keeps every message it is handed.
class RecordingCallback : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int code) override { messages.append({text, code}); }
    QVector<QPair<QString, int>> messages;
};
