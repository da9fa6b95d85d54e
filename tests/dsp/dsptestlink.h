#pragma once

#include "connections/connection.h"
#include "connections/connectionhold.h"
#include "controller/protocolmsgcallback.h"
#include "dsp/dsplink.h"
#include "dsp/dsplinkclock.h"
#include "support/dsppeer.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// The code under test talks to a DspPeer through this in-process link: each
// write reaches the peer as one packet (or stream chunk), each peer answer is
// one read (packets) or joins the byte stream. The type key says which
// transport it stands in for.
class PeerLink : public Connection
{
public:
    PeerLink(DspPeer& peer, int typeKey) : peer(peer), typeKey(typeKey)
    {
        peer.SetSink([this](const QByteArray& bytes) {
            std::lock_guard<std::mutex> lock(mutex);
            incoming.push_back(bytes);
        });
    }
    ~PeerLink() override { peer.SetSink(nullptr); }

    int GetTypeKey() const override { return typeKey; }
    bool IsOpen() const override { return open; }
    bool OpenAndWait(int) override
    {
        ++opens;
        open = opensFail == false;
        return open;
    }
    void Open() override { OpenAndWait(0); }
    void Close() override { open = false; }
    int Write(const char* data, int length) override
    {
        if (takeBytes >= 0)
            length = std::min(length, takeBytes);
        writes.append(QByteArray(data, length));
        peer.Deliver(QByteArray(data, length));
        // The peer answers at once: what it sends now is there for the next
        // read, on any machine.
        settledAlways &= peer.WaitSettled(20000);
        return length;
    }
    bool Read(QByteArray& buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (incoming.empty())
            return false;
        if (typeKey == 2 || typeKey == 4) {
            buffer.append(incoming.front());
            incoming.pop_front();
            return true;
        }
        while (!incoming.empty()) {
            buffer.append(incoming.front());
            incoming.pop_front();
        }
        return true;
    }
    bool ReadLine(QByteArray&) override { return false; }
    int PendingWriteBytes() const override { return stuckBytes; }

    // Every write as it went out.
    QList<QByteArray> writes;
    int opens = 0;
    bool opensFail = false;
    // Bytes the link says it could not hand on yet (a stalled sender).
    int stuckBytes = 0;
    // Bytes the link takes of each write (-1: all of it), as a sender whose
    // buffer is full takes only part.
    int takeBytes = -1;
    bool settledAlways = true;

private:
    DspPeer& peer;
    const int typeKey;
    bool open = false;
    std::mutex mutex;
    std::deque<QByteArray> incoming;
};

// Link time of one connection hold around an operation: its settle time after
// the open and its pause before the close.
constexpr qint64 kHoldPausesMs = kDspSettleMs + ConnectionHold::ClosePauseMs;

// Test time for the DSP links: a sleep first lets the peer handle what it was
// sent, then moves the clock on, no further than the peer's next delayed
// answer, which it lets the peer send. So a wait of seconds passes at once,
// and an answer due at 900 ms arrives exactly then, on any machine.
class PeerPacedClock : public DspLinkClock
{
public:
    explicit PeerPacedClock(DspPeer& peer) : peer(peer)
    {
        peer.SetClock([this] { return nowMs.load(); });
        SetDspLinkClock(this);
    }
    ~PeerPacedClock() override { SetDspLinkClock(nullptr); }

    qint64 NowMs() override { return nowMs.load(); }
    void SleepMs(int ms) override
    {
        ++sleeps;
        if (onSleep)
            onSleep();
        settledAlways &= peer.WaitSettled(kHangBoundMs);
        const qint64 target = nowMs.load() + ms;
        const qint64 due = peer.NextDueMs();
        nowMs.store(due >= 0 && due <= target ? due : target);
        settledAlways &= peer.WaitSettled(kHangBoundMs);
    }
    void Advance(qint64 ms) { nowMs += ms; }

    // Runs inside every sleep, before the clock moves (the test's stand-in
    // for a timer that fires while the protocol waits).
    std::function<void()> onSleep;
    int sleeps = 0;
    // False when the peer once failed to settle within the hang bound.
    bool settledAlways = true;

private:
    static constexpr int kHangBoundMs = 20000;
    DspPeer& peer;
    std::atomic<qint64> nowMs{1000000};
};

// Keeps every message a protocol reports.
class MessageLog : public ProtocolMsgCallback
{
public:
    void OnProtocolMessage(const QString& text, int code) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.append(text);
        codes.append(code);
    }
    QStringList Messages()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }

private:
    std::mutex mutex;
    QStringList messages;
    QList<int> codes;
};
