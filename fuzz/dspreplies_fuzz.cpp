// Controller replies from the fuzzer's bytes, read by the DSP protocols'
// connect, status, position, controller-information and framing operations:
// nothing may be read past a reply, and no wait may run beyond its window (the link clock here moves on at every
// sleep, so a wait that never ended would hang the run).
//
// Input: the first byte picks the protocol and link (bit 0-1: Ruida UDP,
// Ruida stream, Trocen UDP, Topwisdom stream); the rest is a list of replies,
// each a 16-bit big-endian length and that many bytes, handed out one per
// read in order.

#include "connections/connection.h"
#include "dsp/dsplinkclock.h"
#include "controller/storedfilename.h"
#include "dsp/dspstoredfiles.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "foundation/point2.h"
#include "gcode/joboutputoptions.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <deque>

namespace {

class InstantClock : public DspLinkClock
{
public:
    qint64 NowMs() override { return now; }
    // A silent link's reply windows pass in a few polls instead of one poll
    // a millisecond: what is read does not depend on how often it is asked.
    void SleepMs(int ms) override { now += ms > kStepMs ? ms : kStepMs; }
    static constexpr int kStepMs = 20;
    qint64 now = 0;
};

class ScriptedLink : public Connection
{
public:
    ScriptedLink(int type, std::deque<QByteArray> replies) : type(type), replies(std::move(replies)) {}
    int GetTypeKey() const override { return type; }
    bool IsOpen() const override { return open; }
    bool OpenAndWait(int) override { return open = true; }
    void Open() override { open = true; }
    void Close() override { open = false; }
    int Write(const char*, int length) override { return length; }
    bool Read(QByteArray& buffer) override
    {
        if (replies.empty())
            return false;
        buffer.append(replies.front());
        replies.pop_front();
        return true;
    }
    bool ReadLine(QByteArray&) override { return false; }

private:
    const int type;
    std::deque<QByteArray> replies;
    bool open = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static InstantClock clock;
    SetDspLinkClock(&clock);
    std::deque<QByteArray> replies;
    size_t at = 1;
    while (at + 2 <= size && replies.size() < 64) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        replies.emplace_back(reinterpret_cast<const char*>(data + at), static_cast<int>(take));
        at += take;
    }
    switch (data[0] & 3) {
    case 0:
    case 1: {
        ScriptedLink link((data[0] & 3) == 0 ? 2 : 0, replies);
        Protocol_Ruida p;
        p.ConfigureConnection(&link);
        p.Start();
        quint32 status = 0;
        p.ReadMachineStatus(status);
        p.IsPaused();
        // The controller information (counters and the firmware text), the
        // position, and a frame that waits for the controller.
        QString info;
        p.GetControllerInfo(info);
        float x, y, z, u;
        p.QueryPosition(x, y, z, u);
        p.Pause();
        p.ShowTightFrame({Point2(0, 0), Point2(5, 0), Point2(5, 5)}, JobOutputOptions(), 10, 0, false, true);
        break;
    }
    case 2: {
        ScriptedLink link(2, replies);
        Protocol_Trocen p;
        p.ConfigureConnection(&link);
        p.Start();
        qint32 status = 0;
        p.ReadStatus(status);
        p.QueryWorkArea();
        int mode = 3;
        p.ReadOriginMode(mode);
        float x, y;
        p.GetUserOrigin(x, y);
        JobOutputOptions options;
        options.originMode = 3;
        p.ShowTightFrame({Point2(0, 0), Point2(5, 0)}, options, 10, 0, false, false);
        p.JogX(1, 10, 0, true);
        break;
    }
    default: {
        ScriptedLink link(0, replies);
        Protocol_Topwisdom p;
        p.ConfigureConnection(&link);
        p.Start();
        float x, y, z, u;
        p.QueryPosition(x, y, z, u);
        p.GetUserOrigin(x, y);
        p.JogY(1, 10, 0, false);
        break;
    }
    }
    // The stored-file readers over the same bytes: a Trocen name batch, a
    // name without its zero byte, a made-up count; and every name read as
    // the File List shows it.
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QVector<StoredFileEntry> files;
    ParseTrocenNameBatch(all, data[0] % 8, data[0], 40, files);
    for (const StoredFileEntry& entry : files)
        StoredFileDisplayName(entry.name);
    StoredFileDisplayName(QString::fromUtf8(all));
    for (const QByteArray& reply : replies) {
        StoredFileDisplayName(StoredNameText(reply));
        RuidaFirmwareText(reply);
        TopwisdomDisplayName(reply);
        if (reply.size() >= 5)
            CapStoredFileCount(DecodeRuida35(reply, reply.size() - 5));
    }
    SetDspLinkClock(nullptr);
    return 0;
}
