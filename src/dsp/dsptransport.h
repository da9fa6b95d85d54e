#pragma once

#include "dsp/dsplink.h"

#include <QByteArray>

// Sending packets to a DSP controller and reading its replies, on the
// caller's thread: write, then poll the connection with 1 ms sleeps until the
// reply or the time limit comes. Packets are given as built by the caller,
// bytes 0 and 1 reserved, before the transform. Every routine answers true
// when the packet was written and acknowledged or the reply is complete.

// Time limits (ms).
constexpr int kDspAckWaitMs = 1000;
constexpr int kRuidaAckByteTransferWaitMs = 5000;
constexpr int kRuidaReplyWaitMs = 800;
constexpr int kRuidaSettingReplyNetworkMs = 300;
constexpr int kRuidaSettingReplyStreamMs = 100;
constexpr int kTopwisdomLongWaitMs = 6000;
constexpr int kTrocenStreamReplyMs = 500;
constexpr int kRuidaStreamFlushMs = 500;
// How long a stream send with no reply to wait for gives its bytes to leave.
constexpr int kDspStreamDrainMs = 6000;
// A reply record: four tag bytes and a five-group value.
constexpr int kRecordLength = 9;

// ---- Ruida (packets scrambled by the caller) ----
bool RuidaSendWithAck(DspLink& link, const QByteArray& scrambled);
// The plain byte a Ruida controller answers a packet with when it rejected
// it (a damaged packet) without acting on it.
constexpr quint8 kRuidaNakPlain = 0xCF;
// As RuidaSendWithAck; a rejection ends the wait at once and sets
// `rejected`, so the caller can send the packet again.
bool RuidaSendWithAck(DspLink& link, const QByteArray& scrambled, bool& rejected);
bool RuidaSendWithAckByte(DspLink& link, const QByteArray& scrambled, quint8& ackByte);
bool RuidaReadReply(DspLink& link, QByteArray& reply, int expectedLength);
bool RuidaReadTextReply(DspLink& link, QByteArray& reply);
bool RuidaGetSetting(DspLink& link, int settingId, QByteArray& reply, int expectedLength, quint8& ackByte);

bool RuidaSendCommandWord(DspLink& link, quint16 word);
bool RuidaSendCommandValue14(DspLink& link, quint16 word, quint32 value);
bool RuidaSendCommandValue35(DspLink& link, quint16 word, quint32 value);
bool RuidaRequestSetting(DspLink& link, int settingId);
bool RuidaSetSetting(DspLink& link, int settingId, quint32 value);
bool RuidaMoveAxis(DspLink& link, quint16 word, quint32 position);
bool RuidaMoveAxes(DspLink& link, quint16 word, quint32 first, quint32 second);
// Requests a setting and reads its 9-byte reply; the value is decoded only
// from a reply that holds the whole record. False for a short reply.
bool RuidaReadSetting(DspLink& link, int settingId, qint32& value, QByteArray* replyOut = nullptr);

// ---- Topwisdom and Trocen (packets transformed here) ----
bool TopwisdomSendWithAck(DspLink& link, QByteArray packet, QByteArray& reply, int expectedLength);
bool TrocenSendWithAck(DspLink& link, QByteArray packet, QByteArray& reply, int expectedLength);
bool TopwisdomReadReply(DspLink& link, QByteArray& reply, int expectedLength, int waitMs);
bool TrocenReadReply(DspLink& link, QByteArray& reply, int expectedLength, int waitMs);

bool TopwisdomSendByteCommand(DspLink& link, quint8 byte);
bool TopwisdomSendWordCommand(DspLink& link, quint16 word);
bool TopwisdomSendMove(DspLink& link, qint32 first, qint32 second, QByteArray& reply);
bool TrocenSendWordCommand(DspLink& link, quint16 word);
bool TrocenSendMove(DspLink& link, quint32 first, quint32 second);
// `packet` holds the Trocen header (00 00 00 01) and its command bytes.
bool TrocenSendPacket(DspLink& link, const QByteArray& packet);

// Looks for the four-byte tags in a multi-register reply from `start` on, in
// steps of 4 (9 over a record found); decodes a record's value only when all
// nine of its bytes are inside the reply. `found[i]` tells which were read.
void ScanRecords(const QByteArray& reply, int start, const quint32* tags, int tagCount, qint32* values, bool* found);
