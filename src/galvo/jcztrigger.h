#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

// Turns a foot switch or machine signal, seen at each input poll, into one
// latched trigger: a held signal triggers once it has been active for more
// than the hold time and re-arms after it has been inactive as long; in
// pulse mode a press longer than the hold time triggers on its release.
// Stepped on the worker thread; the trigger is taken from any thread with
// one atomic exchange, so none is lost or taken twice.
class JczTrigger
{
public:
    static constexpr int kHoldMs = 40;

    JczTrigger(const QString& name, bool pulseMode, bool clearOnRead);

    // One poll: `active` is the signal, `nowMs` the steady time of the poll.
    void Step(bool active, long long nowMs);
    // The latched trigger; cleared by the take when the machine clears on
    // read.
    bool Take();
    bool Triggered() const { return triggered.load(); }
    int Stage() const { return stage; }
    void SetPulseMode(bool on) { pulseMode = on; }
    // Back to the idle stage with no trigger (a new connection).
    void Reset();

    const QString name;

private:
    void Log(const char* text) const;

    long long timerMs = 0;
    int stage = 0;
    bool pulseMode;
    const bool clearOnRead;
    std::atomic<bool> triggered{false};
};
