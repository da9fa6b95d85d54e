/*
 * Sends commands to Ruida, Topwisdom and Trocen controllers over a network or stream link and
 * collects their replies. A Ruida command is built as a plain body, gets two checksum bytes and is
 * scrambled before sending; its reply is read and unscrambled in a second step after the send. The
 * Topwisdom and Trocen senders take a plain packet, key it themselves and also read the answer. On
 * a network link success rests on the controller's acknowledgement, except for large relay
 * packets. On a stream, which omits the first two packet bytes, it rests on the link taking the
 * bytes or on a reply.
 */
#include "dsp/dsptransport.h"

#include "connections/connection.h"
#include "devicecore/connectiontypeinfo.h"
#include "dsp/dsplinkclock.h"
#include "dsp/dsptransform.h"

#include "dsp/dsptrace.h"

#include <QDebug>

#include <functional>

bool DspLink::IsNetwork() const
{
    // A missing connection counts as no network, which would lead to the stream path; the senders
    // and readers therefore test the link first.
    if (!connection)
        return false;
    const int type = connection->GetTypeKey();
    return type == kConnUDP || type == kConnRelay;
}

bool DspLink::IsRelay() const { return connection && connection->GetTypeKey() == kConnRelay; }

bool DspLink::IsOpen() const { return connection && connection->IsOpen(); }

namespace {

void LogNonAck() { DSP_TRACE << "Comm received a non-ack - bad"; }

// Drops whatever arrived before the packet that is about to go out.
void DropStale(Connection* connection, bool untilEmpty)
{
    // A late acknowledgement still waiting in the link could otherwise be taken for the answer to
    // the next packet.
    QByteArray junk;
    if (!untilEmpty) {
        connection->Read(junk);
        return;
    }
    // Bounded: a peer that floods the link cannot keep the caller here.
    for (int i = 0; i < 1000 && connection->Read(junk); ++i)
        junk.clear();
}

// Writes the packet as its link carries it: whole on a network link, from
// byte 2 on a stream.
void WritePacket(DspLink& link, const QByteArray& packet, bool whole)
{
    if (whole) {
        link.connection->Write(packet.constData(), packet.size());
        return;
    }
    if (packet.size() <= 2)
        return;
    link.connection->WaitBytesSent(packet.size() - 2);
    link.connection->Write(packet.constData() + 2, packet.size() - 2);
}

// Writes the packet from byte 2 on to a stream, which acknowledges nothing:
// what shows that it went is the link taking all of it while it is up and
// staying up until the bytes left (`drainMs`, 0: not waited for; a reply
// shows it then). False when any of it was refused or lost, so that the
// caller is told instead of a setting that never arrived being taken as set.
// With `queuedIsLost` false, bytes the link still holds once `drainMs` has
// passed count as sent (the link keeps them and sends them on); only a
// refusal or a drop of the link is a failure.
bool StreamTookPacket(DspLink& link, const QByteArray& packet, int drainMs, bool queuedIsLost = true)
{
    if (!link.IsOpen()) {
        qWarning().noquote() << "DSP stream closed:" << packet.size() - 2 << "bytes not sent";
        return false;
    }
    if (packet.size() <= 2)
        return true;
    // Taken before the write, since a link that drops and comes back meanwhile looks open again at
    // the end; only the changed count shows the loss.
    const quint64 losses = link.connection->LinkLosses();
    const int length = packet.size() - 2;
    link.connection->WaitBytesSent(length);
    const int taken = link.connection->Write(packet.constData() + 2, length);
    if (drainMs > 0)
        link.connection->WaitForPendingWrites(drainMs);
    const int pending = drainMs > 0 && queuedIsLost ? link.connection->PendingWriteBytes() : 0;
    if (taken != length || pending > 0 || link.connection->LinkLosses() != losses || !link.IsOpen()) {
        qWarning().noquote() << "DSP stream write lost:" << taken << "of" << length << "bytes taken," << pending
                             << "still queued" << (link.connection->LinkLosses() != losses ? "; the link dropped" : "");
        return false;
    }
    return true;
}

QByteArray RuidaPacket(DspLink& link, const QByteArray& body)
{
    QByteArray packet(2, '\0');
    packet.append(body);
    RuidaScramblePacket(link.Key(), packet);
    return packet;
}

} // namespace

bool RuidaSendWithAck(DspLink& link, const QByteArray& scrambled)
{
    bool rejected = false;
    return RuidaSendWithAck(link, scrambled, rejected);
}

bool RuidaSendWithAck(DspLink& link, const QByteArray& scrambled, bool& rejected)
{
    // Set to true only by the refusal byte, so a caller can tell a refusal from a timeout, a
    // closed link or a failed stream write, which all leave it false.
    rejected = false;
    if (!link.IsOpen())
        return false;
    if (!link.IsNetwork())
        return StreamTookPacket(link, scrambled, kRuidaStreamFlushMs, false);
    DropStale(link.connection, false);
    const int waitMs = link.fileTransfer ? link.networkTimeout : kDspAckWaitMs;
    WritePacket(link, scrambled, true);
    // A relay packet over 500 bytes counts as delivered once written: 500 bytes still wait for the
    // acknowledgement, 501 do not.
    if (link.IsRelay() && scrambled.size() > 500)
        return true;
    const DspTimer timer;
    QByteArray reply;
    while (timer.Elapsed() < waitMs) {
        reply.clear();
        if (!link.connection->Read(reply)) {
            DspSleepMs(1);
            continue;
        }
        // Acknowledgement and refusal are compared in scrambled form, as they arrive. Any other
        // reply is logged and passed over until the time is up, so a stray data reply does not
        // fail the send.
        if (reply.size() == 1 && static_cast<quint8>(reply[0]) == link.AckByte())
            return true;
        LogNonAck();
        if (reply.size() == 1 && static_cast<quint8>(reply[0]) == RuidaScrambleByte(link.Key(), kRuidaNakPlain)) {
            rejected = true;
            return false;
        }
    }
    return false;
}

bool RuidaSendWithAckByte(DspLink& link, const QByteArray& scrambled, quint8& ackByte)
{
    // `ackByte` is set only from a network answer or for a large relay packet; a closed link, a
    // stream or a timeout leaves the caller's value as it was.
    if (!link.IsOpen())
        return false;
    if (!link.IsNetwork())
        return StreamTookPacket(link, scrambled, kRuidaStreamFlushMs, false);
    DropStale(link.connection, false);
    const int waitMs = link.fileTransfer ? kRuidaAckByteTransferWaitMs : kDspAckWaitMs;
    WritePacket(link, scrambled, true);
    if (link.IsRelay() && scrambled.size() > 500) {
        ackByte = link.AckByte();
        return true;
    }
    const DspTimer timer;
    QByteArray reply;
    while (timer.Elapsed() < waitMs) {
        if (!link.connection->Read(reply)) {
            DspSleepMs(1);
            continue;
        }
        if (reply.size() == 1 && static_cast<quint8>(reply[0]) == link.AckByte()) {
            ackByte = link.AckByte();
            return true;
        }
        LogNonAck();
        // Unlike in RuidaSendWithAck, the first other reply ends the wait, and its first byte goes
        // to the caller still scrambled.
        ackByte = static_cast<quint8>(reply[0]);
        return false;
    }
    return false;
}

namespace {

// The common polling of the Ruida readers. `complete` says when a stream
// reply is whole.
bool PollRuidaReply(DspLink& link, QByteArray& reply, int windowMs, const std::function<bool(const QByteArray&)>& complete)
{
    reply.clear();
    const bool network = link.IsNetwork();
    const DspTimer timer;
    // A network read is one whole reply whatever its length, while stream bytes gather in `reply`
    // until `complete` accepts them. The deadline is tested after the read, so even a spent window
    // gets one read, and a timeout leaves the partial bytes in `reply`.
    for (;;) {
        const bool got = link.connection->Read(reply);
        if (got && network)
            return true;
        if (!network && complete(reply))
            return true;
        if (timer.Elapsed() >= windowMs)
            return false;
        if (!got)
            DspSleepMs(1);
    }
}

} // namespace

bool RuidaReadReply(DspLink& link, QByteArray& reply, int expectedLength)
{
    if (!link.connection)
        return false;
    const bool whole = PollRuidaReply(link, reply, kRuidaReplyWaitMs,
                                      [expectedLength](const QByteArray& r) { return r.size() >= expectedLength; });
    if (reply.isEmpty())
        return false;
    RuidaUnscrambleBuffer(link.Key(), reply);
    if (link.IsNetwork())
        return whole;
    // The polling stops at the expected length or beyond it, so this rejects both kinds of
    // mismatch: with 9 expected, 8 bytes at the end of the window fail and so do 10.
    return reply.size() == expectedLength;
}

bool RuidaReadTextReply(DspLink& link, QByteArray& reply)
{
    if (!link.connection)
        return false;
    // The stream is checked for its end while still scrambled, so the end mark has to be scrambled
    // as well: key 0x10 turns 0 into 0x11.
    const char zeroScrambled = static_cast<char>(RuidaScrambleByte(link.Key(), 0));
    // The result is not used, because the last byte decides below whether the text is whole. A
    // stream text of three bytes or fewer that ends in zero therefore counts too, but only after
    // the full wait.
    PollRuidaReply(link, reply, kRuidaReplyWaitMs,
                   [zeroScrambled](const QByteArray& r) { return r.size() > 3 && r.back() == zeroScrambled; });
    if (reply.isEmpty())
        return false;
    RuidaUnscrambleBuffer(link.Key(), reply);
    return reply.back() == '\0';
}

bool RuidaGetSetting(DspLink& link, int settingId, QByteArray& reply, int expectedLength, quint8& ackByte)
{
    if (!link.connection)
        return false;
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end.
    QByteArray body("\xDA\x00", 2);
    AppendUInt16BE(body, static_cast<quint32>(settingId));
    if (!RuidaSendWithAckByte(link, RuidaPacket(link, body), ackByte))
        return false;
    const bool network = link.IsNetwork();
    const int windowMs = network ? kRuidaSettingReplyNetworkMs : kRuidaSettingReplyStreamMs;
    // On a network link the send has already consumed the acknowledgement, so the next reply is
    // taken as the data.
    const bool whole = PollRuidaReply(link, reply, windowMs,
                                      [expectedLength](const QByteArray& r) { return r.size() >= expectedLength; });
    if (reply.isEmpty())
        return false;
    RuidaUnscrambleBuffer(link.Key(), reply);
    return network ? whole : reply.size() == expectedLength;
}

bool RuidaSendCommandWord(DspLink& link, quint16 word)
{
    QByteArray body;
    AppendUInt16BE(body, word);
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaSendCommandValue14(DspLink& link, quint16 word, quint32 value)
{
    QByteArray body;
    AppendUInt16BE(body, word);
    AppendRuida14(body, value);
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaSendCommandValue35(DspLink& link, quint16 word, quint32 value)
{
    QByteArray body;
    AppendUInt16BE(body, word);
    AppendRuidaUInt35(body, value);
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaRequestSetting(DspLink& link, int settingId)
{
    QByteArray body("\xDA\x00", 2);
    AppendUInt16BE(body, static_cast<quint32>(settingId));
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaSetSetting(DspLink& link, int settingId, quint32 value)
{
    QByteArray body("\xDA\x01", 2);
    AppendUInt16BE(body, static_cast<quint32>(settingId));
    // The value goes out twice, which makes a body of 2 + 2 + 5 + 5 = 14 bytes. A true result
    // means that the command was acknowledged or, on a stream, taken by the link; the setting is
    // not read back.
    AppendRuidaUInt35(body, value);
    AppendRuidaUInt35(body, value);
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaMoveAxis(DspLink& link, quint16 word, quint32 position)
{
    QByteArray body("\xD9", 1);
    AppendUInt16BE(body, word);
    AppendRuidaUInt35(body, position);
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaMoveAxes(DspLink& link, quint16 word, quint32 first, quint32 second)
{
    QByteArray body("\xD9", 1);
    AppendUInt16BE(body, word);
    AppendRuidaUInt35(body, first);
    AppendRuidaUInt35(body, second);
    return RuidaSendWithAck(link, RuidaPacket(link, body));
}

bool RuidaReadSetting(DspLink& link, int settingId, qint32& value, QByteArray* replyOut)
{
    if (!RuidaRequestSetting(link, settingId))
        return false;
    QByteArray reply;
    if (!RuidaReadReply(link, reply, kRecordLength))
        return false;
    if (replyOut)
        *replyOut = reply;
    // A network reply is taken whatever its length: decode only a whole record.
    return DecodeRecordValue(reply, 0, value);
}

// ---- Topwisdom and Trocen ----

namespace {

// Whether a network reply acknowledges the packet whose plain word at bytes
// 2-3 was `word`: 00 00 and word + 1.
bool IsWordAck(const QByteArray& reply, quint16 word)
{
    if (reply.size() != 4 || reply[0] != 0 || reply[1] != 0)
        return false;
    // The cast wraps 0xFFFF to 0. The word 0xD801 is acknowledged by 00 00 D8 02.
    const quint16 next = static_cast<quint16>(word + 1);
    return static_cast<quint8>(reply[2]) == (next >> 8) && static_cast<quint8>(reply[3]) == (next & 0xFF);
}

bool ReadKeyedReply(DspLink& link, QByteArray& reply, int expectedLength, int waitMs, bool xorReply)
{
    if (!link.connection)
        return false;
    reply.clear();
    const bool network = link.IsNetwork();
    const DspTimer timer;
    bool answered = false;
    for (;;) {
        const bool got = link.connection->Read(reply);
        if (got && network) {
            answered = true;
            break;
        }
        if (reply.size() >= expectedLength || timer.Elapsed() >= waitMs) {
            // Bytes gathered from a stream must match the expected length exactly, except when
            // more than 4091 are expected: then whatever came within the wait is an answer.
            answered = !reply.isEmpty() && (expectedLength > 4091 || reply.size() == expectedLength);
            break;
        }
        if (!got)
            DspSleepMs(1);
    }
    if (xorReply && !reply.isEmpty())
        TrocenXorBuffer(link.Key(), reply);
    return answered;
}

quint16 PlainWord(const QByteArray& scrambled, quint16 magic)
{
    if (scrambled.size() < 4)
        return 0;
    // Both bytes were XORed with the same key, so this gives the plain word only if the magic
    // holds that key in its high and its low byte.
    const quint16 w = static_cast<quint16>(static_cast<quint8>(scrambled[2]) << 8 | static_cast<quint8>(scrambled[3]));
    return static_cast<quint16>(w ^ magic);
}

} // namespace

bool TopwisdomReadReply(DspLink& link, QByteArray& reply, int expectedLength, int waitMs)
{
    return ReadKeyedReply(link, reply, expectedLength, waitMs, false);
}

bool TrocenReadReply(DspLink& link, QByteArray& reply, int expectedLength, int waitMs)
{
    return ReadKeyedReply(link, reply, expectedLength, waitMs, true);
}

bool TopwisdomSendWithAck(DspLink& link, QByteArray packet, QByteArray& reply, int expectedLength)
{
    if (!link.connection)
        return false;
    TopwisdomScramblePacket(link.Key(), packet);
    const int waitMs = link.longWait ? kTopwisdomLongWaitMs : kDspAckWaitMs;
    const int tries = link.longWait ? 2 : 1;
    if (link.IsNetwork()) {
        DropStale(link.connection, false);
        reply.clear();
        const quint16 word = PlainWord(packet, link.magic);
        for (int t = 0; t < tries; ++t) {
            WritePacket(link, packet, true);
            if (TopwisdomReadReply(link, reply, expectedLength, waitMs)) {
                // The whole reply must be the 4-byte acknowledgement here; a longer one is logged
                // and not accepted.
                if (IsWordAck(reply, word))
                    return true;
                LogNonAck();
            }
        }
        return false;
    }
    if (!StreamTookPacket(link, packet, expectedLength > 0 ? 0 : kTopwisdomLongWaitMs))
        return false;
    // A stream sends the packet once and gives the reply the time of all tries instead.
    if (expectedLength > 0)
        return TopwisdomReadReply(link, reply, expectedLength, waitMs * tries);
    return true;
}

bool TrocenSendWithAck(DspLink& link, QByteArray packet, QByteArray& reply, int expectedLength)
{
    if (!link.connection)
        return false;
    TrocenScramblePacket(link.Key(), packet);
    if (link.IsNetwork()) {
        DropStale(link.connection, true);
        const int waitMs = link.longWait ? link.networkTimeout : kDspAckWaitMs;
        const int tries = link.longWait ? 2 : 1;
        reply.clear();
        const quint16 word = PlainWord(packet, link.magic);
        for (int t = 0; t < tries; ++t) {
            WritePacket(link, packet, true);
            if (TrocenReadReply(link, reply, expectedLength, waitMs)) {
                // The acknowledgement is the reply's 4-byte header.
                if (IsWordAck(reply.left(4), word))
                    return true;
                LogNonAck();
            }
        }
        return false;
    }
    if (!StreamTookPacket(link, packet, expectedLength > 4 ? 0 : kDspStreamDrainMs))
        return false;
    // `expectedLength` includes the 4-byte acknowledgement, which a stream does not send: 13 means
    // 9 bytes here, and the data starts at 0 rather than at 4.
    if (expectedLength > 4)
        return TrocenReadReply(link, reply, expectedLength - 4, kTrocenStreamReplyMs);
    return true;
}

bool TopwisdomSendByteCommand(DspLink& link, quint8 byte)
{
    QByteArray packet(2, '\0');
    packet.append(static_cast<char>(byte));
    QByteArray reply;
    return TopwisdomSendWithAck(link, packet, reply, 0);
}

bool TopwisdomSendWordCommand(DspLink& link, quint16 word)
{
    QByteArray packet(2, '\0');
    AppendUInt16BE(packet, word);
    QByteArray reply;
    return TopwisdomSendWithAck(link, packet, reply, 0);
}

bool TopwisdomSendMove(DspLink& link, qint32 first, qint32 second, QByteArray& reply)
{
    QByteArray packet(2, '\0');
    packet.append('\x85');
    AppendRuidaInt35(packet, first);
    AppendRuidaInt35(packet, second);
    // Holds for this one command and is false afterwards, whatever it was before.
    link.longWait = true;
    const bool ok = TopwisdomSendWithAck(link, packet, reply, 11);
    link.longWait = false;
    return ok;
}

bool TrocenSendWordCommand(DspLink& link, quint16 word)
{
    // Bytes 2-3 are 00 01 whatever the command, so the acknowledgement is 00 00 00 02 each time. A
    // leftover one would fit the next command too, so it matters that the sender empties the link
    // first.
    QByteArray packet("\x00\x00\x00\x01", 4);
    AppendUInt16BE(packet, word);
    QByteArray reply;
    return TrocenSendWithAck(link, packet, reply, 4);
}

bool TrocenSendMove(DspLink& link, quint32 first, quint32 second)
{
    QByteArray packet("\x00\x00\x00\x01\xD8\x72", 6);
    AppendRuidaUInt35(packet, first);
    AppendRuidaUInt35(packet, second);
    QByteArray reply;
    return TrocenSendWithAck(link, packet, reply, 4);
}

bool TrocenSendPacket(DspLink& link, const QByteArray& packet)
{
    // The first two bytes of the caller's plain packet are cleared on the way, and the word at its
    // bytes 2-3 decides which acknowledgement is expected.
    QByteArray reply;
    return TrocenSendWithAck(link, packet, reply, 4);
}

void ScanRecords(const QByteArray& reply, int start, const quint32* tags, int tagCount, qint32* values, bool* found)
{
    // An entry of `values` is written only when its tag turns up, so a caller has to look at
    // `found` first.
    for (int i = 0; i < tagCount; ++i)
        found[i] = false;
    int pos = qMax(0, start);
    // A record needs all nine bytes: a tag near the end is not decoded.
    while (pos + kRecordLength <= reply.size()) {
        const quint32 tag = static_cast<quint32>(static_cast<quint8>(reply[pos])) << 24 |
                            static_cast<quint32>(static_cast<quint8>(reply[pos + 1])) << 16 |
                            static_cast<quint32>(static_cast<quint8>(reply[pos + 2])) << 8 |
                            static_cast<quint8>(reply[pos + 3]);
        int match = -1;
        for (int i = 0; i < tagCount; ++i) {
            if (tags[i] == tag) {
                match = i;
                break;
            }
        }
        // An unknown tag moves the scan on by four bytes, not one: from 0, a tag at 4 or 8 is seen
        // and one at 6 is not, so `start` has to line up with the records.
        if (match < 0) {
            pos += 4;
            continue;
        }
        // The loop condition already guarantees nine bytes, so the result needs no test. A tag
        // that comes twice keeps its last value.
        DecodeRecordValue(reply, pos, values[match]);
        found[match] = true;
        pos += kRecordLength;
    }
}
