#pragma once

#include <QDateTime>

#include <functional>

// The local date and time as the program sees it, and a steady count of
// milliseconds for intervals. Date/time texts, barcodes, the window's timed
// modes, auto-save and the update check read them here, so that a test can
// fix the moment and move time on instead of racing the wall clock.
class Clock
{
public:
    // The fixed moment while one is set, else QDateTime::currentDateTime().
    static QDateTime Now();
    // Whole seconds since the epoch of Now().
    static qint64 EpochSeconds();
    // Fixes the moment Now() returns; an invalid date-time goes back to the
    // wall clock. UI thread only (tests).
    static void SetFixedNow(const QDateTime& moment);

    // Milliseconds on a steady clock (never set back by the wall clock),
    // plus what tests have added. Any thread.
    static qint64 SteadyMs();
    // Moves both clocks on: the steady count, and the fixed moment when one
    // is set. UI thread only (tests).
    static void Advance(qint64 ms);
};

// Where a class that must respect a delay reads the steady count:
// Clock::SteadyMs unless a test hands in a count that it moves on itself,
// so that the test sees the delay kept without sitting it out, and a busy
// machine cannot make the delay look shorter or longer than it is.
using SteadyMsSource = std::function<qint64()>;

// An interval timer on Clock::SteadyMs(), with QElapsedTimer's names.
class ClockTimer
{
public:
    void start() { started_ = Clock::SteadyMs(); }
    // Starts again; returns what had elapsed.
    qint64 restart()
    {
        const qint64 now = Clock::SteadyMs();
        const qint64 was = now - started_;
        started_ = now;
        return was;
    }
    qint64 elapsed() const { return Clock::SteadyMs() - started_; }

private:
    qint64 started_ = 0;
};
