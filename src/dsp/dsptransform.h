#pragma once

#include <QByteArray>
#include <QtGlobal>

// The keyed byte transforms of the DSP controller links and the number
// encodings inside their commands. Pure functions of their arguments.

// Exchanges bit 0 and bit 7.
quint8 RuidaSwapBits(quint8 b);
// One byte in the send direction: (swap(b) XOR key) + 1.
quint8 RuidaScrambleByte(quint8 key, quint8 plain);
// The acknowledgement byte 0xCC as it arrives under the key.
quint8 RuidaAckByteFor(quint8 key);
// A magic whose low byte is the key and high byte the acknowledgement under it.
quint16 RuidaMagicFor(quint8 key);

void GetRuidaDefaultMagic(quint16& magic);
// swap((s - 1) XOR low byte of the magic).
quint8 RuidaUnscrambleByte(quint16 magic, quint8 scrambled);
// Tries the keys 0..255 in the magic's low byte until the scrambled byte turns
// into the expected one; the high byte stays. 255 when none does.
void FindRuidaMagic(quint16& magic, quint8 scrambled, quint8 expected);

// Scrambles bytes 2.. in place and writes their sum (mod 65536) big-endian
// into bytes 0 and 1; a packet of 2 bytes or fewer gets the checksum 0.
void RuidaScramblePacket(quint8 key, char* packet, int length);
void RuidaScramblePacket(quint8 key, QByteArray& packet);
void RuidaUnscrambleBuffer(quint8 key, QByteArray& buffer);

// Bytes 0 and 1 become 0, then every byte is XORed with the key.
void TopwisdomScramblePacket(quint8 key, QByteArray& packet);
void TrocenScramblePacket(quint8 key, QByteArray& packet);
void TrocenXorBuffer(quint8 key, QByteArray& buffer);

// Number encodings, most significant group first.
void AppendRuidaUInt35(QByteArray& out, quint32 value);
void AppendRuidaInt35(QByteArray& out, qint32 value);
void AppendRuida14(QByteArray& out, quint32 value);
void AppendRuida14Pair(QByteArray& out, quint32 a, quint32 b);
void AppendUInt16BE(QByteArray& out, quint32 value);

// Five 7-bit groups at `offset`, kept to 32 bits. The caller has checked that
// offset + 5 <= size.
qint32 DecodeRuida35(const QByteArray& bytes, int offset);
// Two 7-bit groups.
quint32 DecodeRuida14(const QByteArray& bytes, int offset);

// Reads a record's five value bytes only when the whole nine-byte record
// (four tag bytes and five value bytes) starting at `offset` lies inside the
// reply; false otherwise, with `value` untouched.
bool DecodeRecordValue(const QByteArray& reply, int offset, qint32& value);
