#pragma once

#include "support/controllerpeer.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

// A Marlin controller: "ok" for every line, a position line for "M114",
// its settings for "M503 S0", "echo:busy: processing" while homing, a reset
// request on cue, and a chosen line left without any answer.
class MarlinPeer : public ControllerPeer
{
public:
    MarlinPeer() : ControllerPeer(128) {}
    ~MarlinPeer() override { StopAnswering(); }

    // The next line is answered with "[MSG:Reset to continue]".
    void AskForReset() { askReset.store(true); }
    // The first line that begins with `prefix` gets no answer at all.
    void LeaveUnanswered(const QByteArray& prefix)
    {
        std::lock_guard<std::mutex> lock(mutex);
        unanswered = prefix;
    }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override
    {
        if (askReset.exchange(false))
            return {"[MSG:Reset to continue]\r\n"};
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!unanswered.isEmpty() && line.startsWith(unanswered)) {
                unanswered.clear();
                return {};
            }
        }
        if (line == "M503 S0")
            return {"echo:; Units in mm (mm)\r\n", "echo:  G21\r\n",
                    "echo:  M92 X80.00 Y80.00 Z400.00 E93.00\r\n",
                    "echo:  M203 X500.00 Y500.00 Z5.00 E25.00\r\n",
                    "echo:  M205 B20000.00 S0.00 T0.00 J0.01\r\n", "ok\r\n"};
        if (line == "M114")
            return {"X:10.00 Y:20.00 Z:3.00 E:0.00 Count X:800 Y:1600 Z:0\r\n", "ok\r\n"};
        if (line == "G28")
            return {"echo:busy: processing\r\n", "echo:busy: processing\r\n", "ok\r\n"};
        return {"ok\r\n"};
    }

private:
    std::atomic<bool> askReset{false};
    std::mutex mutex;
    QByteArray unanswered;   // guarded by mutex
};
