#pragma once

#include "support/controllerpeer.h"

#include <atomic>

// A Marlin controller: "ok" for every line, a position line for "M114",
// "echo:busy: processing" while homing, and a reset request on cue.
class MarlinPeer : public ControllerPeer
{
public:
    MarlinPeer() : ControllerPeer(128) {}
    ~MarlinPeer() override { StopAnswering(); }

    // The next line is answered with "[MSG:Reset to continue]".
    void AskForReset() { askReset.store(true); }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override
    {
        if (askReset.exchange(false))
            return {"[MSG:Reset to continue]\r\n"};
        if (line == "M114")
            return {"X:10.00 Y:20.00 Z:3.00 E:0.00 Count X:800 Y:1600 Z:0\r\n", "ok\r\n"};
        if (line == "G28")
            return {"echo:busy: processing\r\n", "echo:busy: processing\r\n", "ok\r\n"};
        return {"ok\r\n"};
    }

private:
    std::atomic<bool> askReset{false};
};
