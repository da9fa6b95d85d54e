/*
 * Real-time clock for the probes: a steady timer, thread sleeps, and port and line waits passed on
 * to the serial connection.
 */
#include "devices/probetiming.h"

#include <QElapsedTimer>
#include <QThread>

#include "connections/connection_serial.h"

namespace {

class RealProbeTiming final : public ProbeTiming
{
public:
    RealProbeTiming() { clock.start(); }
    qint64 Now() override { return clock.elapsed(); }
    void Pause(int ms) override
    {
        // A negative wait cast to unsigned long would become a huge one, so only positive values
        // sleep.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }
    bool OpenPort(Connection_Serial& connection, int timeoutMs) override
    {
        return connection.OpenAndWait(timeoutMs);
    }
    bool ReadLine(Connection_Serial& connection, QByteArray& line, int timeoutMs) override
    {
        return connection.ReadLineWait(line, timeoutMs);
    }

private:
    QElapsedTimer clock;
};

} // namespace

std::unique_ptr<ProbeTiming> ProbeTiming::MakeRealClock()
{
    return std::make_unique<RealProbeTiming>();
}
