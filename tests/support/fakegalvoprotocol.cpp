/*
 * Records calls as text in one shared list and answers from fields the test sets beforehand.
 * Pause, Resume and Stop share the paused flag, while the two polling methods use up their scripts
 * and leave no record.
 */
#include "support/fakegalvoprotocol.h"

#include <algorithm>

#include "devicecore/deviceprofile.h"
#include "planning/cutbuilder.h"

// Matches by prefix, so "StartJob 5" also counts "StartJob 52".
int FakeGalvoProtocol::Count(const QString& name) const
{
    int n = 0;
    for (const QString& c : calls)
        n += c.startsWith(name) ? 1 : 0;
    return n;
}

// A 600 by 400 device gives a field of 600; with no profile the former size stays.
void FakeGalvoProtocol::LoadSettings()
{
    calls << QStringLiteral("LoadSettings");
    // As the boards do: the field is the larger side of the device.
    if (DeviceProfile* profile = GetDeviceProfile())
        fieldSize = std::max(profile->Width, profile->Height);
}

// A refused stop is still recorded but leaves the machine paused.
bool FakeGalvoProtocol::Stop()
{
    calls << QStringLiteral("Stop");
    if (stopAnswer)
        paused = false;
    return stopAnswer;
}

bool FakeGalvoProtocol::Pause()
{
    calls << QStringLiteral("Pause");
    if (pauseAnswer)
        paused = true;
    return pauseAnswer;
}

bool FakeGalvoProtocol::Resume()
{
    calls << QStringLiteral("Resume");
    paused = false;
    return true;
}

// The last entry is never popped: {true, false} answers true, then false from then on. A script
// ending in true therefore never lets a wait for standstill finish.
bool FakeGalvoProtocol::IsAxisMoving()
{
    if (movingScript.empty())
        return false;
    const bool moving = movingScript.front();
    if (movingScript.size() > 1)
        movingScript.pop_front();
    return moving;
}

// On failure the caller's position is left untouched.
bool FakeGalvoProtocol::ReadAxisPosition(int axis, int, int& position)
{
    calls << QStringLiteral("ReadAxisPosition %1").arg(axis);
    if (readAnswer)
        position = axisPosition;
    return readAnswer;
}

bool FakeGalvoProtocol::IsJobRunning()
{
    if (runningScript.empty())
        return false;
    const bool running = runningScript.front();
    if (runningScript.size() > 1)
        runningScript.pop_front();
    return running;
}

// Does not change axisPosition, so a test must set the position a later read should return.
bool FakeGalvoProtocol::MoveAxis(int axis, int minSpeed, int maxSpeed, int accelTime, int distance, bool relative)
{
    calls << QStringLiteral("MoveAxis %1 %2 %3 %4 %5 %6")
                 .arg(axis)
                 .arg(minSpeed)
                 .arg(maxSpeed)
                 .arg(accelTime)
                 .arg(distance)
                 .arg(relative ? QStringLiteral("rel") : QStringLiteral("abs"));
    return moveAnswer;
}

int FakeGalvoProtocol::StartJob(const QByteArray& data, bool, bool)
{
    calls << QStringLiteral("StartJob %1").arg(data.size());
    return 0;
}

// Leaves the output bytes as they came, so a following StartJob records whatever size the caller's
// buffer has. jobCentres keeps the centre as numbers, free of the text's rounding.
bool FakeGalvoProtocol::BuildGalvoJob(CutBuilder& plan, JobOutputOptions&, QByteArray&, int, float centreX,
                                      float centreY)
{
    calls << QStringLiteral("BuildGalvoJob %1 %2 %3").arg(plan.shapes.size()).arg(double(centreX)).arg(double(centreY));
    jobCentres << QPointF(double(centreX), double(centreY));
    return true;
}

// Overwrites the size LoadSettings derived, so the later of the two calls decides the field.
void FakeGalvoProtocol::ResetFieldCalibration()
{
    calls << QStringLiteral("ResetFieldCalibration");
    fieldSize = 100;
}
