/*
 * Runs the Ruida, Trocen and Topwisdom send and reply functions against a scripted controller,
 * over packet links and byte streams. A write reaches the peer and its prompt answers are queued
 * before the write returns; delayed answers come due as the clock moves, and it moves only when
 * the code under test sleeps. The tests can therefore demand exact waiting times. Most set a fault
 * or register first, then check the verdict, the time spent and what the peer or the link
 * recorded.
 */
#include "dsp/dspkeys.h"
#include "dsp/dsptransform.h"
#include "dsp/dsptransport.h"
#include "dsptestlink.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

// A transport under test against a scripted controller, on paced time.
struct Bench
{
    // The family, key and link kind shape the peer, while typeKey alone tells the transport code
    // which connection it has. The two must fit: in these tests 2 and 4 go with packets, and 0, 3
    // and 5 with a stream.
    Bench(DspPeer::Family family, quint8 key, DspPeer::Link kind, int typeKey)
        : peer(family, key, kind), wire(peer, typeKey), clock(peer)
    {
        wire.OpenAndWait(0);
        link.connection = &wire;
        // Multiplying by 257 puts the key into both bytes of the magic, so 0x5C becomes 0x5C5C.
        // The largest product, 255 * 257 = 65535, still fits.
        link.magic = family == DspPeer::Family::Ruida ? RuidaMagicFor(key) : static_cast<quint16>(key * 257);
        // Trocen packet replies start with a 4-byte acknowledgement header, so their records begin
        // at byte 4.
        link.replyOffset = (family == DspPeer::Family::Trocen && kind == DspPeer::Link::Packets) ? 4 : 0;
    }
    QByteArray RuidaPacket(const QByteArray& body)
    {
        // The two zero bytes are room for the checksum, which the scrambling fills in.
        QByteArray packet = QByteArray(2, '\0') + body;
        RuidaScramblePacket(link.Key(), packet);
        return packet;
    }
    // The peer must stay declared before wire and clock. Both hold a reference to it, and the
    // wire's destructor still calls it to remove its sink.
    DspPeer peer;
    PeerLink wire;
    PeerPacedClock clock;
    DspLink link;
};

TEST(DspTransport, RuidaAcknowledgementOverUdp)
{
    struct Case
    {
        const char* name;
        DspPeer::Fault fault;
        int value;
        bool acked;
        qint64 atMs; // link-clock time of the answer; -1: the full window
    };
    const Case cases[] = {
        {"prompt", DspPeer::Fault::None, 0, true, 0},
        {"stray datagram first", DspPeer::Fault::StrayFirst, 0, true, 0},
        {"duplicate", DspPeer::Fault::DuplicateAck, 0, true, 0},
        {"at 900 ms", DspPeer::Fault::DelayAck, 900, true, 900},
        {"at 1100 ms", DspPeer::Fault::DelayAck, 1100, false, 1000},
        {"never", DspPeer::Fault::Silent, 0, false, 1000},
    };
    // Each case gets a fresh Bench, so queued answers and the clock do not carry over.
    for (const Case& c : cases) {
        Bench b(DspPeer::Family::Ruida, 0x88, DspPeer::Link::Packets, 2);
        b.peer.SetFault(c.fault, c.value);
        const qint64 start = b.clock.NowMs();
        EXPECT_EQ(RuidaSendCommandWord(b.link, 0xD801), c.acked) << c.name;
        // The clock stops at the peer's next due answer, so the 900 ms case takes exactly 900. An
        // answer due at 1100 lies outside the 1000 ms window, and the wait ends there.
        EXPECT_EQ(b.clock.NowMs() - start, c.atMs) << c.name;
        // One entry, even when no acknowledgement came: the command arrived and was not sent a
        // second time.
        EXPECT_EQ(b.peer.Commands(), QList<QByteArray>{Hex("d801")}) << c.name;
        // The next exchange is not confused by what was left over.
        b.peer.SetFault(DspPeer::Fault::None);
        // Sent with a duplicate, stray or late acknowledgement possibly still around, which must
        // neither fail this command nor be needed for it.
        EXPECT_TRUE(RuidaSendCommandWord(b.link, 0xD802)) << c.name;
        EXPECT_TRUE(b.clock.settledAlways);
    }
}

TEST(DspTransport, RuidaSettingReplyLengths)
{
    // A network reply of any length used to be decoded at bytes 4 to 8.
    struct Case
    {
        int length; // 0: acknowledged but no reply
        bool read;
    };
    // Nine bytes are the 4-byte tag and 5-byte number, the peer's normal reply, so that case sets
    // no fault. Longer datagrams are accepted up to 65507, the largest UDP payload over IPv4;
    // shorter ones must leave the value at -5.
    for (const Case& c : {Case{9, true}, Case{10, true}, Case{8, false}, Case{4, false}, Case{1, false},
                          Case{0, false}, Case{65507, true}}) {
        Bench b(DspPeer::Family::Ruida, 0x88, DspPeer::Link::Packets, 2);
        b.peer.SetRegister(0x26, 600000);
        if (c.length == 0)
            b.peer.SetFault(DspPeer::Fault::NoReply);
        else if (c.length != 9)
            b.peer.SetFault(DspPeer::Fault::ReplyLength, c.length);
        qint32 value = -5;
        EXPECT_EQ(RuidaReadSetting(b.link, 0x26, value), c.read) << c.length;
        EXPECT_EQ(value, c.read ? 600000 : -5) << c.length;
    }
}

TEST(DspTransport, RuidaOverAStream)
{
    // No acknowledgement on a stream; the reply must have exactly the length.
    struct Case
    {
        int length;
        bool read;
        qint64 waitedMs;
    };
    // Ten bytes are too many and fail at once, although a packet link accepts them. Eight could
    // still be completed, so the read waits its full 800 ms before it fails.
    for (const Case& c : {Case{9, true, 0}, Case{10, false, 0}, Case{8, false, 800}}) {
        Bench b(DspPeer::Family::Ruida, 0x88, DspPeer::Link::Stream, 0);
        b.peer.SetRegister(0x26, 1234);
        if (c.length != 9)
            b.peer.SetFault(DspPeer::Fault::ReplyLength, c.length);
        ASSERT_TRUE(RuidaRequestSetting(b.link, 0x26));
        // Only the command bytes travel: no checksum on a stream.
        EXPECT_EQ(b.wire.writes.back().size(), 4);
        // The clock is read after the request, so only the wait for the reply is measured.
        const qint64 start = b.clock.NowMs();
        QByteArray reply;
        EXPECT_EQ(RuidaReadReply(b.link, reply, 9), c.read) << c.length;
        EXPECT_EQ(b.clock.NowMs() - start, c.waitedMs) << c.length;
    }
}

TEST(DspTransport, RuidaRelaySendsLongPacketsWithoutWaiting)
{
    for (int size : {500, 501}) {
        Bench b(DspPeer::Family::Ruida, 0x88, DspPeer::Link::Packets, 4);
        b.peer.SetFault(DspPeer::Fault::Silent);
        QByteArray body("\xD8\x01", 2);
        // With the two command bytes and two checksum bytes this makes the whole packet exactly
        // size bytes long. At 500 it still waits 1000 ms for an acknowledgement and fails; at 501
        // it counts as sent at once.
        body.append(QByteArray(size - 4, '\x01'));
        const qint64 start = b.clock.NowMs();
        EXPECT_EQ(RuidaSendWithAck(b.link, b.RuidaPacket(body)), size > 500) << size;
        EXPECT_EQ(b.clock.NowMs() - start, size > 500 ? 0 : 1000) << size;
    }
}

TEST(DspTransport, NothingIsWrittenOnAClosedLink)
{
    Bench b(DspPeer::Family::Ruida, 0x88, DspPeer::Link::Packets, 2);
    b.wire.Close();
    EXPECT_FALSE(RuidaSendCommandWord(b.link, 0xD801));
    // A null connection is a separate case from a closed one: the calls must refuse it before
    // using the pointer.
    b.link.connection = nullptr;
    QByteArray reply;
    EXPECT_FALSE(RuidaReadReply(b.link, reply, 9));
    EXPECT_FALSE(TrocenSendWordCommand(b.link, 0xD845));
    EXPECT_TRUE(b.wire.writes.isEmpty());
}

TEST(DspTransport, TrocenRepliesOverUdpAndUsb)
{
    // UDP: 13 bytes with the 4-byte acknowledgement header; USB: the 9 after it.
    for (const auto& [kind, type, offset] :
         {std::tuple{DspPeer::Link::Packets, 2, 4}, std::tuple{DspPeer::Link::Stream, 5, 0}}) {
        Bench b(DspPeer::Family::Trocen, kTrocenKeys[0], kind, type);
        b.peer.SetRegister(0x651, 3);
        QByteArray reply;
        // The caller asks for 13 bytes on either link, header included, yet over USB the 9 bytes
        // without it are a complete reply.
        ASSERT_TRUE(TrocenSendWithAck(b.link, Hex("00000001d7000651"), reply, 13)) << type;
        EXPECT_EQ(reply.size(), 9 + offset) << type;
        // The reply repeats the command's tag with 01 as its second byte: d7000651 is answered by
        // d7010651.
        EXPECT_EQ(reply.mid(offset, 4), Hex("d7010651")) << type;
        EXPECT_EQ(DecodeRuida35(reply, offset + 4), 3) << type;
        EXPECT_EQ(b.peer.Commands().value(0), Hex("d7000651")) << type;
    }
    Bench wrongKey(DspPeer::Family::Trocen, kTrocenKeys[1], DspPeer::Link::Packets, 2);
    // The peer keeps the second key while the link now scrambles with the first. The packet
    // arrives once but cannot be decoded, so no reply comes.
    wrongKey.link.magic = static_cast<quint16>(kTrocenKeys[0] * 257);
    QByteArray reply;
    EXPECT_FALSE(TrocenSendWithAck(wrongKey.link, Hex("00000001d7000651"), reply, 13));
    EXPECT_EQ(wrongKey.peer.UndecodedCount(), 1);
}

TEST(DspTransport, TopwisdomLongReadsAcceptAnyReply)
{
    Bench b(DspPeer::Family::Topwisdom, kTopwisdomKeys[0], DspPeer::Link::Stream, 0);
    b.peer.SetRegister(0x26, 1);
    QByteArray reply;
    // Asked for 5000 bytes, the call takes the 9-byte reply as success; asked for 18, the same
    // reply is a failure.
    EXPECT_TRUE(TopwisdomSendWithAck(b.link, Hex("0000d4000026"), reply, 5000));
    EXPECT_EQ(reply.size(), 9);
    EXPECT_FALSE(TopwisdomSendWithAck(b.link, Hex("0000d4000026"), reply, 18));
}

// A stream acknowledges nothing: a command is sent only when the link took
// all of it while it was up. A closed link, or part of the packet refused, is
// a failure the caller reports, never a setting taken as written. Bytes still
// queued when the wait ends (the link closes after the command and would drop
// them) fail a Topwisdom or Trocen command; a Ruida command, which the
// controller's own stream answers for, goes on once its short flush is up.
TEST(DspTransport, StreamCommandsFailWhenTheBytesDidNotLeave)
{
    enum class State { Open, Closed, Queued, Cut };
    struct Case
    {
        const char* what;
        State state;
        bool ruidaSent, othersSent;
    };
    const Case cases[] = {
        {"open", State::Open, true, true},
        {"closed", State::Closed, false, false},
        {"bytes left queued", State::Queued, true, false},
        {"part of the packet refused", State::Cut, false, false},
    };
    struct Family
    {
        const char* name;
        DspPeer::Family family;
        quint8 key;
        bool ruida;
    };
    const Family families[] = {
        {"Ruida", DspPeer::Family::Ruida, 0x88, true},
        {"Topwisdom", DspPeer::Family::Topwisdom, kTopwisdomKeys[0], false},
        {"Trocen", DspPeer::Family::Trocen, kTrocenKeys[0], false},
    };
    for (const Family& f : families) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            Bench b(f.family, f.key, DspPeer::Link::Stream, 3);
            if (c.state == State::Closed)
                b.wire.Close();
            // The reported count never falls, so a wait for the queue to drain runs to its end.
            // The bytes themselves still reach the peer.
            if (c.state == State::Queued)
                b.wire.stuckBytes = 14;
            // The link accepts one byte of each write and returns 1, which the sender has to
            // notice.
            if (c.state == State::Cut)
                b.wire.takeBytes = 1;
            bool sent = false;
            if (f.family == DspPeer::Family::Ruida)
                sent = RuidaSendCommandWord(b.link, 0xD801);
            else if (f.family == DspPeer::Family::Topwisdom)
                sent = TopwisdomSendWordCommand(b.link, 0xD845);
            else
                sent = TrocenSendWordCommand(b.link, 0xD844);
            EXPECT_EQ(sent, f.ruida ? c.ruidaSent : c.othersSent);
            // Only the closed link records no write; in the cut case the single accepted byte is
            // there.
            EXPECT_EQ(b.wire.writes.isEmpty(), c.state == State::Closed);
        }
    }
}

TEST(DspTransport, TagScanStopsWhereARecordNoLongerFits)
{
    const QByteArray x = Hex("d7010421") + DspPeer::Number35(5000);
    const QByteArray y = Hex("d7010431") + DspPeer::Number35(7000);
    // The position of a tag here is also the index of its entry in values and found.
    const quint32 tags[] = {0xD7010421u, 0xD7010431u};
    struct Case
    {
        const char* name;
        QByteArray reply;
        bool x, y;
    };
    // A record needs all 9 bytes. y.left(8) holds the whole tag but only four of the five number
    // bytes, so y must not be reported, while x before it still is.
    const Case cases[] = {
        {"both, in any order", Hex("00000002") + y + x, true, true},
        {"tag near the end", Hex("00000002") + x + y.left(8), true, false},
        {"tag alone at the end", Hex("00000002") + x + Hex("d7010431"), true, false},
        {"empty", QByteArray(), false, false},
        {"junk", Hex("0102030405060708090a0b0c0d"), false, false},
    };
    for (const Case& c : cases) {
        qint32 values[2] = {-1, -1};
        // Left unset on purpose of the checks below: the scan has to fill both entries itself,
        // even for an empty reply, while values without a match keep their -1.
        bool found[2];
        ScanRecords(c.reply, 4, tags, 2, values, found);
        EXPECT_EQ(found[0], c.x) << c.name;
        EXPECT_EQ(found[1], c.y) << c.name;
        EXPECT_EQ(values[0], c.x ? 5000 : -1) << c.name;
        EXPECT_EQ(values[1], c.y ? 7000 : -1) << c.name;
    }
}

} // namespace
