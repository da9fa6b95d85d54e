/*
 * Debounces one input with a staged machine that Step moves on by the caller's clock, leaving the
 * result in an atomic flag for Take. In hold mode it fires while the input stays on; in pulse mode
 * it fires after the input has gone off again. Step has to be called repeatedly, since time passes
 * for the machine only there.
 */
#include "galvo/jcztrigger.h"

#include "foundation/appstate.h"

#include <QDebug>

JczTrigger::JczTrigger(const QString& name_, bool pulseMode_, bool clearOnRead_)
    : name(name_), pulseMode(pulseMode_), clearOnRead(clearOnRead_)
{
}

void JczTrigger::Log(const char* text) const
{
    if (AppState::DebugLogging.load())
        qDebug().noquote() << name + QLatin1Char(' ') + QLatin1String(text);
}

void JczTrigger::Step(bool active, long long nowMs)
{
    const long long elapsed = nowMs - timerMs;
    switch (stage) {
    case 0:
        if (active) {
            timerMs = nowMs;
            stage = 1;
            Log("Stage 0 - Go to Stage 1");
        }
        break;
    case 1:
        if (active) {
            // Stage 3 keeps a held input from firing again until it has been released.
            if (!pulseMode && elapsed > kHoldMs) {
                triggered.store(true);
                stage = 3;
                Log("Trigger - go to Stage 3");
            }
        } else if (pulseMode) {
            // A pulse must outlast kHoldMs to count; a shorter one is dropped as noise.
            stage = elapsed > kHoldMs ? 2 : 0;
            Log(stage == 2 ? "  Go to Stage 2" : "  (reset - back to Stage 0)");
        } else {
            stage = 0;
            Log("  Not held - Reset to Stage 0");
        }
        break;
    case 2:
        if (active) {
            stage = 0;
            Log("  bit on (reset - back to Stage 0)");
        } else if (!pulseMode) {
            stage = 0;
            Log("  weird state - Go to Stage 0");
        } else if (elapsed > kHoldMs) {
            triggered.store(true);
            stage = 0;
            Log("Trigger  (back to Stage 0)");
        }
        break;
    case 3:
        if (!active) {
            timerMs = nowMs;
            stage = 4;
            Log("  bit off - go Stage 4");
        }
        break;
    case 4:
        if (active) {
            stage = 3;
            Log("  not off long enough - back to Stage 3");
        } else if (elapsed > kHoldMs) {
            // With clearOnRead the flag outlives the release, so a slow reader still gets the
            // trigger.
            if (!clearOnRead)
                triggered.store(false);
            stage = 0;
            Log("  Reset to Stage 0");
        }
        break;
    default:
        stage = 0;
        break;
    }
}

bool JczTrigger::Take()
{
    // The exchange reads and clears in one step, so a trigger set in between cannot be lost.
    return clearOnRead ? triggered.exchange(false) : triggered.load();
}

void JczTrigger::Reset()
{
    stage = 0;
    triggered.store(false);
}
