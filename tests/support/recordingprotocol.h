/*
 * Lets a test script a controller's answers and then read back what the job code asked of it. The
 * public fields are both script and record, and they are read at the moment of each call, so a
 * test may change them between calls. Nothing here runs by itself: pausing, resuming and moving
 * only store a request with its steady-clock time, and a later query applies it once enough time
 * has passed. A test therefore advances the clock and then queries.
 */
#pragma once

#include "gcode/joboutputoptions.h"
#include "controller/protocol.h"
#include "planning/cutbuilder.h"
#include "document/document.h"
#include "foundation/appstate.h"
#include "foundation/clock.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// A machine for the job road: its capability answers come from a table
// (name of the query -> answer; a missing name gives the stated default),
// it records the calls of the job road in order ("GenerateCuts file=1",
// "StartJob 12 bytes", "UploadFile 12 bytes upload=0", ...), makes the data
// it is told to and answers StartJob and UploadFile with the result it is
// told (0 done, 1 cancelled, 2 failed). It talks to no machine.
class RecordingProtocol : public Protocol
{
public:
    // Keys are the exact texts passed to Answer below, such as "CanSend". A misspelled key goes
    // unnoticed, and the query keeps its default.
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
    // Stays at -1 until SetJobTimeEstimate is called, which tells a missing estimate from one of
    // zero.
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
    QStringList extensions{QStringLiteral("gc")};
    QStringList GetFileExtension() override { return extensions; }
    bool Home() override { return false; }

    // The yes-or-no queries leave no entry in `calls`, so code that polls them does not disturb an
    // expected call order.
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
    bool SupportsStartFrom() override { return Answer("SupportsStartFrom", true); }
    bool SupportsControllerOrigin() override { return Answer("SupportsControllerOrigin", false); }
    bool SupportsConsole() override { return Answer("SupportsConsole", true); }
    bool SupportsLiveOverrides() override { return Answer("SupportsLiveOverrides", false); }
    float GetJobProgress() override { return progress; }
    float GetElapsedSeconds() override { return elapsed; }
    float GetRemainingSeconds() override { return remaining; }

    // Pause and resume take effect `confirmMs` after the request, on the
    // steady clock that tests move on (Clock::Advance).
    qint64 confirmMs = 0;
    bool paused = false;
    // One slot only: a new request replaces one still waiting, and its delay starts afresh.
    int requested = -1; // -1 none, 0 resume, 1 pause
    qint64 requestedAt = 0;
    float progress = -1;
    float elapsed = -1;
    float remaining = -1;
    bool IsPaused() override
    {
        // The change happens here, not in Pause or Resume. With confirmMs at 200 and Pause called
        // at 1000, a query at 1150 still gives the old state and one at 1200 gives true. With 0,
        // the first query already sees the change.
        if (requested >= 0 && Clock::SteadyMs() - requestedAt >= confirmMs) {
            paused = requested == 1;
            requested = -1;
        }
        return paused;
    }
    bool Pause() override
    {
        calls << QStringLiteral("Pause");
        requested = 1;
        requestedAt = Clock::SteadyMs();
        return true;
    }
    bool Resume() override
    {
        calls << QStringLiteral("Resume");
        requested = 0;
        requestedAt = Clock::SteadyMs();
        return true;
    }
    // Runs inside Stop, before it acts (what the window showed then).
    std::function<void()> onStop;
    bool IsExternalStartTriggered() override { return Answer("IsExternalStartTriggered", false); }
    bool IsExternalFrameTriggered() override { return Answer("IsExternalFrameTriggered", false); }
    bool Stop() override
    {
        // The hook runs before the call is noted and before the state is reset, so it sees `calls`
        // without this "Stop" and `paused` as it was.
        if (onStop)
            onStop();
        calls << QStringLiteral("Stop");
        // Drops a request still waiting; otherwise a pause asked for just before the stop would
        // take effect after it.
        requested = -1;
        paused = false;
        return true;
    }
    bool IsRotaryEnabled(bool& enabled) override
    {
        // The flag is written even when the answer is false, so a test can check that the caller
        // looks at the return value first.
        enabled = rotaryOn;
        return Answer("IsRotaryEnabled", true);
    }
    bool GetUserOrigin(float& x, float& y) override
    {
        calls << QStringLiteral("GetUserOrigin");
        // Both coordinates are filled in whatever the answer, as in the position queries below.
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
        // With a moving head the query is not noted, so however often a caller polls for arrival,
        // `calls` keeps the same content.
        if (headMoves)
            ArriveWhenDue();
        else
            calls << QStringLiteral("QueryPositionXY");
        x = position[0];
        y = position[1];
        return positionAnswer;
    }
    bool JogX(float, float, float, bool) override { return false; }
    bool JogY(float, float, float, bool) override { return false; }
    bool JogZ(float z, float speed, float power, bool absolute) override
    {
        // Without headMoves the jog is refused and leaves no trace. With it the call is noted, but
        // position[2] does not change.
        if (!headMoves)
            return false;
        calls << QStringLiteral("JogZ %1 %2 %3 %4").arg(z).arg(speed).arg(power).arg(absolute ? 1 : 0);
        return true;
    }

    // A head that moves: with headMoves set, MoveTo (absolute or relative)
    // is noted as "MoveTo x y speed absolute" and the position it asks for
    // is reported moveDelayMs later on the steady clock (Clock::Advance);
    // until then the head is where it was.
    bool headMoves = false;
    qint64 moveDelayMs = 0;
    bool moveAnswer = true;
    float moveTarget[2] = {0, 0};
    qint64 moveStartedAt = 0;
    bool moving = false;
    QList<QPointF> moves;
    bool MoveTo(float x, float y, float speed, float power, bool absolute) override
    {
        // Leaves the move to the base class, and notes nothing here, unless the test asked for a
        // moving head.
        if (!headMoves)
            return Protocol::MoveTo(x, y, speed, power, absolute);
        calls << QStringLiteral("MoveTo %1 %2 %3 %4").arg(x).arg(y).arg(speed).arg(absolute ? 1 : 0);
        // A refused move is still noted in `calls`, but the target, `moves` and any move under way
        // stay as they were.
        if (!moveAnswer)
            return false;
        // An earlier move that is due must land first, since a relative move counts from
        // `position`. With the head at 10 and a due target of 20, a relative 5 goes to 25; if that
        // target is not due yet, the new one is 15 and replaces it.
        ArriveWhenDue();
        moveTarget[0] = absolute ? x : position[0] + x;
        moveTarget[1] = absolute ? y : position[1] + y;
        moves << QPointF(double(moveTarget[0]), double(moveTarget[1]));
        moveStartedAt = Clock::SteadyMs();
        moving = true;
        return true;
    }
    void ArriveWhenDue()
    {
        // The head jumps from start to target with no points between. A delay of 0 means arrival
        // at the next QueryPositionXY or MoveTo.
        if (moving && Clock::SteadyMs() - moveStartedAt >= moveDelayMs) {
            position[0] = moveTarget[0];
            position[1] = moveTarget[1];
            moving = false;
        }
    }

    void SetJobTimeEstimate(float seconds) override
    {
        estimate = seconds;
        calls << QStringLiteral("SetJobTimeEstimate");
    }
    bool GenerateCuts(CutBuilder& plan, JobOutputOptions& options, QByteArray& out, int extra) override
    {
        calls << QStringLiteral("GenerateCuts file=%1").arg(extra);
        // Size and options are taken before the result is decided, so they are there for a failed
        // generation too. On failure `out` is left untouched.
        planShapes = plan.shapes.size();
        lastOptions = options;
        if (generateAnswer)
            out = data;
        return generateAnswer;
    }
    int StartJob(const QByteArray& bytes, bool, bool) override
    {
        calls << QStringLiteral("StartJob %1 bytes").arg(bytes.size());
        // Only StartJob keeps the bytes; an upload leaves `started` alone and shows its size in
        // `calls`.
        started = bytes;
        jobName = CurrentJobName();
        return transferResult;
    }
    int UploadFile(const QByteArray& bytes, bool, bool upload) override
    {
        calls << QStringLiteral("UploadFile %1 bytes upload=%2").arg(bytes.size()).arg(upload ? 1 : 0);
        jobName = CurrentJobName();
        return transferResult;
    }

    // The document's job name at the last hand-over.
    QByteArray jobName;
    static QByteArray CurrentJobName()
    {
        const AppState* app = AppState::Current();
        // Gives an empty name when there is no application state or no document, so a test can run
        // without either.
        return app && app->document ? app->document->jobFileName : QByteArray();
    }

    // The job options and plan size of the last GenerateCuts.
    JobOutputOptions lastOptions;
    // -1 means GenerateCuts has not run, while 0 means it ran with an empty plan.
    int planShapes = -1;
};
