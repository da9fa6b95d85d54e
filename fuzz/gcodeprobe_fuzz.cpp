// libFuzzer target: a controller's replies, from the fuzzer's bytes, through
// the G-code probes' GRBL interrogation and Smoothieware query. The replies
// come through the probes' timing seam as lines; a connection that only
// takes writes stands in for the port. It aborts when a probe adds more than
// one entry, an entry without a type, or a size that is not finite.
//
// Input: the first byte picks the probe (0-5: the GRBL interrogation with
// that family hint; 6 and up: the Smoothieware query); the rest is the
// reply, cut into lines at line ends.

#include <QByteArray>
#include <QList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "connections/connection_serial.h"
#include "devices/gcodeprobe.h"

namespace {

constexpr size_t kMaxInput = 96 * 1024;

class WriteOnlySerial final : public Connection_Serial
{
public:
    bool IsOpen() const override { return true; }
    bool OpenAndWait(int) override { return true; }
    void Open() override {}
    void Close() override {}
    void CloseGracefully() override {}
    void Reconnect() override {}
    int Write(const char*, int length) override { return length; }
    void WaitBytesSent(int) override {}
    void ClearInput() override {}
    void WaitForPendingWrites(int) override {}
    bool Read(QByteArray&) override { return false; }
    bool ReadLine(QByteArray&) override { return false; }
    bool ReadLineWait(QByteArray&, int) override { return false; }
};

// Hands out the reply lines one per read, then nothing; time moves by
// each wait, so the probe's limits end every loop.
class ReplayTiming final : public ProbeTiming
{
public:
    explicit ReplayTiming(QList<QByteArray> lines_) : lines(std::move(lines_)) {}
    qint64 Now() override { return now; }
    void Pause(int ms) override { now += ms; }
    bool OpenPort(Connection_Serial&, int) override { return true; }
    bool ReadLine(Connection_Serial&, QByteArray& line, int timeoutMs) override
    {
        line.clear();
        if (next >= lines.size()) {
            now += timeoutMs;
            return false;
        }
        line = lines.at(next++);
        now += 1;
        return true;
    }

private:
    QList<QByteArray> lines;
    int next = 0;
    qint64 now = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const int pick = data[0];
    const QByteArray reply(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QList<QByteArray> lines;
    int from = 0;
    for (int i = 0; i < reply.size(); ++i) {
        if (reply[i] == '\n' || i - from + 1 >= GCodeProbe::kMaxLineBytes) {
            lines << reply.mid(from, i - from + 1);
            from = i + 1;
        }
    }
    if (from < reply.size())
        lines << reply.mid(from);

    std::vector<DiscoveredDevice> found;
    GCodeProbe probe(found, std::make_unique<ReplayTiming>(lines));
    WriteOnlySerial port;
    bool added = false;
    if (pick < 6)
        probe.InterrogateGrbl(port, pick == 0 ? 0 : 1, 1, 'h', "/dev/ttyUSB0", pick, false, added);
    else
        probe.QuerySmoothie(port, "/dev/ttyACM0", added);
    if (found.size() > 1 || added != (found.size() == 1))
        std::abort();
    for (const DiscoveredDevice& d : found) {
        if (d.protocolName.isEmpty() || d.displayText.isEmpty())
            std::abort();
        if (!std::isfinite(d.width) || !std::isfinite(d.height))
            std::abort();
    }
    return 0;
}
