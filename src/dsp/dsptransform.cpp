/*
 * Scrambles and unscrambles the bytes exchanged with the controllers and packs numbers into 7-bit
 * groups for their commands. The Ruida form swaps two bits, XORs and adds one, and its packets
 * carry a checksum of the scrambled bytes; the Topwisdom and Trocen form is a plain XOR. Values
 * are packed into a plain body first and scrambled afterwards, while a reply is unscrambled before
 * its values are decoded.
 */
#include "dsp/dsptransform.h"

#include "dsp/dspkeys.h"

quint8 RuidaSwapBits(quint8 b)
{
    return static_cast<quint8>((b & 0x7E) | ((b >> 7) & 1) | ((b & 1) << 7));
}

quint8 RuidaScrambleByte(quint8 key, quint8 plain)
{
    // The cast drops the carry of the + 1. Under key 0x10, 0xCC swaps to 0x4D, XORs to 0x5D and
    // goes out as 0x5E; unscrambling takes the same steps backwards.
    return static_cast<quint8>((RuidaSwapBits(plain) ^ key) + 1);
}

quint8 RuidaAckByteFor(quint8 key) { return RuidaScrambleByte(key, 0xCC); }

quint16 RuidaMagicFor(quint8 key) { return static_cast<quint16>(RuidaAckByteFor(key) << 8 | key); }

void GetRuidaDefaultMagic(quint16& magic) { magic = RuidaMagicFor(kRuidaDefaultKey); }

quint8 RuidaUnscrambleByte(quint16 magic, quint8 scrambled)
{
    return RuidaSwapBits(static_cast<quint8>((scrambled - 1) ^ (magic & 0xFF)));
}

void FindRuidaMagic(quint16& magic, quint8 scrambled, quint8 expected)
{
    // Exactly one key fits any pair of bytes, namely (scrambled - 1) XOR swap(expected), so a hit
    // alone does not prove that the byte was the expected reply.
    for (int key = 0; key < 256; ++key) {
        magic = static_cast<quint16>((magic & 0xFF00) | key);
        if (RuidaUnscrambleByte(magic, scrambled) == expected)
            return;
    }
}

void RuidaScramblePacket(quint8 key, char* packet, int length)
{
    quint32 sum = 0;
    for (int i = 2; i < length; ++i) {
        const quint8 s = RuidaScrambleByte(key, static_cast<quint8>(packet[i]));
        packet[i] = static_cast<char>(s);
        sum += s;
    }
    if (length >= 2) {
        packet[0] = static_cast<char>((sum >> 8) & 0xFF);
        packet[1] = static_cast<char>(sum & 0xFF);
    }
}

void RuidaScramblePacket(quint8 key, QByteArray& packet) { RuidaScramblePacket(key, packet.data(), packet.size()); }

void RuidaUnscrambleBuffer(quint8 key, QByteArray& buffer)
{
    for (char& c : buffer)
        c = static_cast<char>(RuidaUnscrambleByte(key, static_cast<quint8>(c)));
}

namespace {

void XorKeyed(quint8 key, QByteArray& packet)
{
    // Cleared before the XOR, the first two bytes go out as the key itself.
    if (packet.size() >= 2) {
        packet[0] = 0;
        packet[1] = 0;
    }
    for (char& c : packet)
        c = static_cast<char>(static_cast<quint8>(c) ^ key);
}

} // namespace

void TopwisdomScramblePacket(quint8 key, QByteArray& packet) { XorKeyed(key, packet); }
void TrocenScramblePacket(quint8 key, QByteArray& packet) { XorKeyed(key, packet); }

void TrocenXorBuffer(quint8 key, QByteArray& buffer)
{
    for (char& c : buffer)
        c = static_cast<char>(static_cast<quint8>(c) ^ key);
}

void AppendRuidaUInt35(QByteArray& out, quint32 v)
{
    // Four bits and four groups of seven make 32: 1000 goes out as 00 00 00 07 68.
    out.append(static_cast<char>((v >> 28) & 0x0F));
    out.append(static_cast<char>((v >> 21) & 0x7F));
    out.append(static_cast<char>((v >> 14) & 0x7F));
    out.append(static_cast<char>((v >> 7) & 0x7F));
    out.append(static_cast<char>(v & 0x7F));
}

void AppendRuidaInt35(QByteArray& out, qint32 v)
{
    // The arithmetic shift fills the top groups' bits with the sign.
    out.append(static_cast<char>((v >> 28) & 0x7F));
    const quint32 u = static_cast<quint32>(v);
    out.append(static_cast<char>((u >> 21) & 0x7F));
    out.append(static_cast<char>((u >> 14) & 0x7F));
    out.append(static_cast<char>((u >> 7) & 0x7F));
    out.append(static_cast<char>(u & 0x7F));
}

void AppendRuida14(QByteArray& out, quint32 v)
{
    out.append(static_cast<char>((v >> 7) & 0x7F));
    out.append(static_cast<char>(v & 0x7F));
}

void AppendRuida14Pair(QByteArray& out, quint32 a, quint32 b)
{
    AppendRuida14(out, a);
    AppendRuida14(out, b);
}

void AppendUInt16BE(QByteArray& out, quint32 v)
{
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

qint32 DecodeRuida35(const QByteArray& bytes, int offset)
{
    // The top three of the 35 bits shift out, so the signed and the unsigned form of -1 (top group
    // 7F or 0F) decode alike.
    quint32 v = 0;
    for (int i = 0; i < 5; ++i)
        v = (v << 7) | static_cast<quint8>(bytes[offset + i]);
    return static_cast<qint32>(v);
}

quint32 DecodeRuida14(const QByteArray& bytes, int offset)
{
    return static_cast<quint32>(static_cast<quint8>(bytes[offset])) << 7 | static_cast<quint8>(bytes[offset + 1]);
}

bool DecodeRecordValue(const QByteArray& reply, int offset, qint32& value)
{
    if (offset < 0 || offset + 9 > reply.size())
        return false;
    // The tag is skipped, not compared; that is up to the caller.
    value = DecodeRuida35(reply, offset + 4);
    return true;
}
