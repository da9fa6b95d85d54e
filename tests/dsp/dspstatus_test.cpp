#include "dsp/dspkeys.h"
#include "dsp/protocol_ruida.h"
#include "dsp/protocol_topwisdom.h"
#include "dsp/protocol_trocen.h"
#include "dsptestlink.h"

#include <gtest/gtest.h>

namespace {

struct RuidaBench
{
    explicit RuidaBench(quint32 status) : peer(DspPeer::Family::Ruida, 0x88), wire(peer, 2), clock(peer)
    {
        peer.SetRegister(0x057E, 0x65000000u);
        peer.SetRegister(0x0400, status);
        protocol.ConfigureConnection(&wire);
    }
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    Protocol_Ruida protocol;
};

TEST(DspStatus, RuidaStatusWordAndPause)
{
    struct Case
    {
        quint32 status;
        bool paused;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{3, true}, Case{2, false}, Case{0x20003, true}}) {
        RuidaBench b(c.status);
        quint32 word = 0;
        ASSERT_TRUE(b.protocol.ReadMachineStatus(word));
        EXPECT_EQ(word, c.status);
        EXPECT_EQ(b.protocol.IsPaused(), c.paused) << c.status;
        EXPECT_EQ(b.protocol.RuidaProbeHeld(), !(c.status & 1)) << c.status;
    }
}

TEST(DspStatus, RuidaStatusReadFailures)
{
    // A short status reply (its tag cut) fails although it was acknowledged;
    // a missing trailing register fails the full read after the word was stored.
    RuidaBench cut(3);
    cut.peer.SetFault(DspPeer::Fault::ReplyLength, 8, 0x0400);
    quint32 word = 77;
    EXPECT_FALSE(cut.protocol.ReadStatusWord(word));
    EXPECT_EQ(word, 77u);

    RuidaBench trailing(3);
    trailing.peer.SetFault(DspPeer::Fault::NoReply, 0, 49);
    EXPECT_TRUE(trailing.protocol.ReadStatusWord(word));
    word = 0;
    EXPECT_FALSE(trailing.protocol.ReadMachineStatus(word));
    EXPECT_EQ(word, 3u);
}

TEST(DspStatus, NestedCallsAnswerTheLastStateAndSendNothing)
{
    // A modal progress dialog runs the event loop while the protocol waits:
    // the status tick then calls in again.
    RuidaBench b(3);
    ASSERT_TRUE(b.protocol.IsPaused());
    b.peer.SetFault(DspPeer::Fault::DelayAck, 3); // so that the protocol sleeps while it waits
    int nested = 0;
    bool allAnsweredLastState = true;
    bool nothingSent = true;
    b.clock.onSleep = [&] {
        const int before = b.wire.writes.size();
        allAnsweredLastState &= b.protocol.IsPaused();
        nothingSent &= b.wire.writes.size() == before;
        ++nested;
    };
    b.peer.SetRegister(0x0400, 1);
    EXPECT_TRUE(b.protocol.Start());
    b.clock.onSleep = nullptr;
    EXPECT_GT(nested, 0);
    EXPECT_TRUE(allAnsweredLastState);
    EXPECT_TRUE(nothingSent);
    EXPECT_FALSE(b.protocol.IsPaused()); // outside, the state is read again
}

TEST(DspStatus, StatusQueriesBackOffFromADeadController)
{
    RuidaBench b(0);
    ASSERT_TRUE(b.protocol.Start());
    b.peer.SetFault(DspPeer::Fault::Silent); // switched off

    qint64 start = b.clock.NowMs();
    EXPECT_FALSE(b.protocol.IsPaused());
    EXPECT_EQ(b.clock.NowMs() - start, 2000 + kHoldPausesMs); // the settled key, tried twice, in one hold
    const int written = b.wire.writes.size();

    // The next ticks send nothing and do not wait.
    for (int tick = 0; tick < 4; ++tick) {
        start = b.clock.NowMs();
        EXPECT_FALSE(b.protocol.IsPaused());
        EXPECT_EQ(b.clock.NowMs(), start);
        b.clock.Advance(250);
    }
    EXPECT_EQ(b.wire.writes.size(), written);

    // A user command probes at once.
    EXPECT_FALSE(b.protocol.RuidaProbeHeld());
    EXPECT_GT(b.wire.writes.size(), written);

    // After the back-off the tick probes again; still nothing, so the next
    // pause is twice as long.
    b.clock.Advance(Protocol_Ruida::kStatusBackoffMs);
    EXPECT_FALSE(b.protocol.IsPaused());
    const int again = b.wire.writes.size();
    EXPECT_GT(again, written);
    b.clock.Advance(Protocol_Ruida::kStatusBackoffMs);
    EXPECT_FALSE(b.protocol.IsPaused());
    EXPECT_EQ(b.wire.writes.size(), again);

    // Then it finds the controller back.
    b.peer.SetFault(DspPeer::Fault::None);
    b.peer.SetRegister(0x0400, 3);
    b.clock.Advance(Protocol_Ruida::kStatusBackoffMs);
    EXPECT_TRUE(b.protocol.IsPaused());
}

TEST(DspStatus, TrocenQueries)
{
    DspPeer peer(DspPeer::Family::Trocen, kTrocenKeys[0]);
    PeerLink wire(peer, 2);
    PeerPacedClock clock(peer);
    Protocol_Trocen p;
    p.ConfigureConnection(&wire);
    peer.SetRegister(0x0651, 5);
    peer.SetRegister(0x0026, 700000);
    peer.SetRegister(0x0036, 500000);
    qint32 status = 0;
    EXPECT_TRUE(p.ReadStatus(status));
    EXPECT_EQ(status, 5);

    struct Case
    {
        const char* name;
        int replyLength; // cut after the header and this many records
        bool position, area;
        float width;
    };
    for (const Case& c : {Case{"header only", 4, false, false, 0.0f}, Case{"one record", 13, false, false, 700.0f},
                          Case{"three records", 31, false, true, 700.0f}}) {
        Protocol_Trocen q;
        q.ConfigureConnection(&wire);
        peer.SetFault(DspPeer::Fault::ReplyLength, c.replyLength);
        float x = -1, y = -1, z = -1, u = -1;
        EXPECT_EQ(q.QueryPosition(x, y, z, u), c.position) << c.name;
        EXPECT_EQ(q.QueryWorkArea(), c.area) << c.name;
        EXPECT_FLOAT_EQ(q.GetReportedWidth(), c.width) << c.name;
    }
    // The firmware reply without its record: answered, not new.
    peer.SetFault(DspPeer::Fault::ReplyLength, 4);
    wire.OpenAndWait(0);
    bool isNew = true;
    EXPECT_TRUE(p.QueryNewFirmware(isNew));
    EXPECT_FALSE(isNew);
    peer.SetFault(DspPeer::Fault::ReplyLength, 8, 0x0651);
    EXPECT_FALSE(p.ReadStatus(status));
    wire.Close();
}

TEST(DspStatus, TopwisdomPosition)
{
    DspPeer peer(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream);
    PeerLink wire(peer, 0);
    PeerPacedClock clock(peer);
    Protocol_Topwisdom p;
    p.ConfigureConnection(&wire);
    peer.SetRegister(0x0421, 1500);
    peer.SetRegister(0x0451, 2500);
    float x = 0, y = 0, z = 0, u = 0;
    ASSERT_TRUE(p.QueryPosition(x, y, z, u));
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(u, 2.5f);
    peer.SetFault(DspPeer::Fault::Silent);
    EXPECT_FALSE(p.QueryPositionXY(x, y));
}

} // namespace
