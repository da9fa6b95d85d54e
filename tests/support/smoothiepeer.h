#pragma once

#include "support/controllerpeer.h"

// Smoothieware: "ok" for every line except "fire" lines, which it never
// answers; "?" is a status query.
class SmoothiePeer : public ControllerPeer
{
public:
    SmoothiePeer() : ControllerPeer(248) {}
    ~SmoothiePeer() override { StopAnswering(); }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override
    {
        if (line.startsWith("fire "))
            return {};
        return {"ok\r\n"};
    }
    bool IsRealtimeByte(char c) const override { return c == '?'; }
    QList<QByteArray> AnswerRealtime(char) override { return {"<Idle,MPos:5.0000,6.0000,7.0000,WPos:5.0,6.0,7.0>\r\n"}; }
};
