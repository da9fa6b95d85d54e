#pragma once

#include "support/grblpeer.h"

#include <mutex>

// The iLaser: GRBL that answers the query byte 0xB2 (a line of its own)
// with its information line and 0xB1 with its sensor readings, each
// followed by "ok", and takes "SetCameraValue:" like any line.
class ILaserPeer : public GrblPeer
{
public:
    ILaserPeer() : GrblPeer(250) {}
    ~ILaserPeer() override { StopAnswering(); }

    void SetInfoReply(const QByteArray& reply)
    {
        std::lock_guard<std::mutex> lock(mutex);
        info = reply;
    }
    void SetSensorReply(const QByteArray& reply)
    {
        std::lock_guard<std::mutex> lock(mutex);
        sensors = reply;
    }

protected:
    QList<QByteArray> Answer(const QByteArray& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (Silent())
            return {};
        if (line == "\xb2")
            return info.isEmpty() ? QList<QByteArray>{"ok\r\n"} : QList<QByteArray>{info + "\r\n", "ok\r\n"};
        if (line == "\xb1")
            return sensors.isEmpty() ? QList<QByteArray>{"ok\r\n"} : QList<QByteArray>{sensors + "\r\n", "ok\r\n"};
        return GrblPeer::Answer(line);
    }
    bool IsRealtimeByte(char c) const override
    {
        return c != '\xb1' && c != '\xb2' && GrblPeer::IsRealtimeByte(c);
    }

private:
    std::mutex mutex;
    QByteArray info;
    QByteArray sensors;
};
