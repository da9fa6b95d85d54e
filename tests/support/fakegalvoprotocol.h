#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <deque>

#include "galvo/protocol_galvo.h"

// A galvo marker that talks to no board, for the galvo tools' tests. It
// answers as a galvo (field size, laser source, Q-pulse width as qPulse
// says) and records, in order, the
// calls a tool makes of it:
//   "ResetFieldCalibration", "LoadSettings", "Stop",
//   "MoveAxis <axis> <min> <max> <accel> <distance> <rel|abs>",
//   "BuildGalvoJob <shapes> <centreX> <centreY>", "StartJob <bytes>".
// IsJobRunning answers from a script: each call takes the next answer and
// the last one holds (empty: false). MoveAxis answers moveAnswer.
// The axis and run sequences' tools also meet: "ReadAxisPosition <axis>",
// "Pause", "Resume", "FinishRun", "ShowFrame", "BeginFraming",
// "EndFraming", "SetFramePath <points>"; IsAxisMoving answers from its own
// script like IsJobRunning; Pause and Stop answer pauseAnswer and
// stopAnswer (a paused machine reports IsPaused until Resume or Stop); the
// door, the link and the three external inputs answer their fields.
// Built from tests/support/fakegalvoprotocol.cpp, which a test target that
// links kx_galvo adds to its sources.
class FakeGalvoProtocol : public Protocol_Galvo
{
public:
    QStringList calls;
    float fieldSize = 100;
    int laserType = kLaserFiber;
    bool moveAnswer = true;
    bool qPulse = true;
    std::deque<bool> runningScript;
    std::deque<bool> movingScript;
    bool connected = true;
    bool doorOpen = false;
    bool paused = false;
    bool pauseAnswer = true;
    bool stopAnswer = true;
    bool readAnswer = true;
    int axisPosition = 0;
    bool externalStart = false;
    bool externalStop = false;
    bool externalFrame = false;
    // Each job built: its centre on the rotary's axis and its shape count.
    QList<QPointF> jobCentres;

    // The calls whose name starts with the text.
    int Count(const QString& name) const;

    void ConfigureConnection(Connection* c) override { connection = c; }
    bool Start() override { return true; }
    QString GetName() override { return QStringLiteral("Fake galvo"); }
    QString GetFileTypeName() override { return QStringLiteral("Galvo"); }
    QStringList GetFileExtension() override { return {}; }

    bool SupportsQPulseWidth() override { return qPulse; }
    void LoadSettings() override;
    bool Stop() override;
    bool IsJobRunning() override;
    bool IsAxisMoving() override;
    bool IsConnected() override { return connected; }
    bool IsDoorOpen() override { return doorOpen; }
    bool IsPaused() override { return paused; }
    bool Pause() override;
    bool Resume() override;
    bool ReadAxisPosition(int axis, int timeoutMs, int& position) override;
    bool IsExternalStartTriggered() override { return externalStart; }
    bool IsExternalStopTriggered() override { return externalStop; }
    bool IsExternalFrameTriggered() override { return externalFrame; }
    void FinishRun() override { calls << QStringLiteral("FinishRun"); }
    bool MoveAxis(int axis, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative) override;
    int StartJob(const QByteArray& data, bool secondFlag, bool machineCommand) override;
    bool BuildGalvoJob(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra, float centreX,
                       float centreY) override;
    using Protocol_Galvo::BuildGalvoJob;

    void ResetFieldCalibration() override;
    void SignalMarkDone() override {}
    float GetFieldSize() const override { return fieldSize; }
    int GetLaserType() const override { return laserType; }
};
