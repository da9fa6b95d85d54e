// Controller replies from the fuzzer's bytes, read by the DSP protocols'
// settings, rotary and scanning-offset operations: nothing may be read past
// a reply, a failed read must leave the caller's map as it was, and a map
// that was read must be written back without a sanitizer report (the link
// clock moves on at every sleep, so a wait that never ended would hang the
// run).
//
// Input: the first byte picks the protocol and link (bits 0-1: Ruida UDP,
// Ruida stream, Trocen UDP, Topwisdom stream); the rest is a list of
// replies, each a 16-bit big-endian length and that many bytes, handed out
// one per read in order. The whole input is also parsed as a bulk reply.

#include "connections/connection.h"
#include "devicecore/scanoffsetentry.h"
#include "dsp/dsplinkclock.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsp/registervalue.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>

namespace {

// Made once and never destroyed: the progress dialogs need it.
QApplication* g_app = nullptr;

class SettingsClock : public DspLinkClock
{
public:
    qint64 NowMs() override { return now; }
    // A silent link's reply windows pass in a few polls instead of one poll
    // a millisecond: what is read does not depend on how often it is asked.
    void SleepMs(int ms) override { now += ms > kStepMs ? ms : kStepMs; }
    static constexpr int kStepMs = 20;
    qint64 now = 0;
};

class SettingsLink : public Connection
{
public:
    SettingsLink(int type, std::deque<QByteArray> replies) : type(type), replies(std::move(replies)) {}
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

void Exercise(Protocol& p)
{
    const QMap<int, QVariant> marker{{-7, 7}};
    QMap<int, QVariant> values = marker;
    if (p.ReadFirmwareSettings(values))
        p.WriteFirmwareSettings(values);
    else if (values != marker)
        std::abort(); // a failed read changed the caller's map
    QVector<FirmwareSettingInfo> rows;
    p.GetFirmwareSettingInfo(rows);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray whole(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ParseRegisterRecords(whole, 0, 0xD4);
    ParseRegisterRecords(whole, 4, 0xD7);

    static SettingsClock clock;
    SetDspLinkClock(&clock);
    std::deque<QByteArray> replies;
    size_t at = 1;
    while (at + 2 <= size && replies.size() < 256) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        replies.emplace_back(reinterpret_cast<const char*>(data + at), static_cast<int>(take));
        at += take;
    }
    switch (data[0] & 3) {
    case 0:
    case 1: {
        SettingsLink link((data[0] & 3) == 0 ? 2 : 0, replies);
        Protocol_Ruida p;
        p.ConfigureConnection(&link);
        Exercise(p);
        QVector<ScanOffsetEntry> offsets{ScanOffsetEntry{}};
        if (!p.ReadScanOffsets(offsets) && offsets.size() != 1)
            std::abort(); // a failed read changed the caller's table
        bool enabled = false;
        int axis = 0;
        float steps = 0, diameter = 0;
        p.GetRotarySettings(enabled, axis, steps, diameter);
        break;
    }
    case 2: {
        SettingsLink link(2, replies);
        Protocol_Trocen p;
        p.ConfigureConnection(&link);
        Exercise(p);
        break;
    }
    default: {
        SettingsLink link(0, replies);
        Protocol_Topwisdom p;
        p.ConfigureConnection(&link);
        Exercise(p);
        break;
    }
    }
    SetDspLinkClock(nullptr);
    // The progress dialogs of the reads are deleted later, as the program's
    // event loop deletes them; without this they pile up from input to input
    // and every input looks like a leak to the fuzzer, which then runs a
    // whole leak check each time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
