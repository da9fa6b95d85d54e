/*
 * Encodes commands into bytes and decodes replies, keeping no state between calls. Lengths,
 * offsets and delays are limited or split to fit a 16-bit word before they are cast, while Make
 * simply cuts its parameters to their low 16 bits. The readers check the reply's size before they
 * write an output.
 */
#include "galvo/jczpacket.h"

#include <algorithm>
#include <cmath>

namespace {

void PutWord(char* at, uint32_t value)
{
    at[0] = char(value & 0xFFu);
    at[1] = char((value >> 8) & 0xFFu);
}

uint8_t ByteAt(const QByteArray& data, int i)
{
    return uint8_t(data[i]);
}

} // namespace

QByteArray JczPacket::Make(uint16_t opcode, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4, uint32_t p5)
{
    QByteArray packet(kPacketSize, '\0');
    char* d = packet.data();
    PutWord(d, opcode);
    PutWord(d + 2, p1);
    PutWord(d + 4, p2);
    PutWord(d + 6, p3);
    PutWord(d + 8, p4);
    PutWord(d + 10, p5);
    return packet;
}

void JczPacket::Append(QByteArray& out, uint16_t opcode, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4,
                       uint32_t p5)
{
    out.append(Make(opcode, p1, p2, p3, p4, p5));
}

void JczPacket::PadBlock(QByteArray& block)
{
    // A block of 3060 bytes gets one more command; a full one gets none.
    while (block.size() + kPacketSize <= kBlockSize)
        Append(block, kListNop);
}

uint16_t JczPacket::BoardCoordinate(long long offset)
{
    // The limits are symmetric, so results run from 1 to 65535 and 0 is never produced.
    offset = std::clamp<long long>(offset, -kMaxOffset, kMaxOffset);
    return uint16_t(offset + kCentre);
}

uint16_t JczPacket::Distance(double length)
{
    // NaN fails this test too and gives 0; both range checks must precede the cast, which is
    // undefined for values that do not fit.
    if (!(length > 0.0))
        return 0;
    if (length >= 65535.0)
        return 0xFFFF;
    return uint16_t(length);
}

void JczPacket::SignedDelay(long long us, uint16_t& magnitude, uint16_t& sign)
{
    const long long size = us < 0 ? -us : us;
    // -40000 µs gives magnitude 32767 and sign 0x8000.
    magnitude = uint16_t(std::min<long long>(size, 0x7FFF));
    sign = us < 0 ? 0x8000 : 0;
}

std::vector<uint16_t> JczPacket::DelaySteps(long long us)
{
    std::vector<uint16_t> steps;
    if (us <= 0)
        return steps;
    // The remainder is dropped: 25 µs gives 2 steps, and anything under 10 µs gives an empty list.
    long long left = us / 10;
    while (left > 0) {
        const long long part = std::min<long long>(left, 65000);
        steps.push_back(uint16_t(part));
        left -= part;
    }
    return steps;
}

bool JczPacket::StatusBits(const QByteArray& reply, uint8_t& bits)
{
    if (reply.size() <= 6)
        return false;
    bits = ByteAt(reply, 6);
    return true;
}

bool JczPacket::Word(const QByteArray& reply, int offset, uint16_t& word)
{
    if (reply.size() < kReplySize || offset < 0 || offset + 1 >= kReplySize)
        return false;
    word = uint16_t(ByteAt(reply, offset) | (ByteAt(reply, offset + 1) << 8));
    return true;
}

bool JczPacket::InputWord(const QByteArray& reply, uint16_t& word)
{
    uint16_t raw = 0;
    if (!Word(reply, 2, raw))
        return false;
    // The reply carries the inputs inverted, so a raw 0xFFFE comes out as 0x0001.
    word = uint16_t(~raw);
    return true;
}

bool JczPacket::AxisPosition(const QByteArray& reply, int32_t& position)
{
    if (reply.size() < kReplySize)
        return false;
    // Sign and magnitude, low byte first: bytes 2 to 5 of 10 27 00 80 (hex) give -10000.
    const int32_t magnitude = int32_t(ByteAt(reply, 4)) * 65536 + int32_t(ByteAt(reply, 3)) * 256 + ByteAt(reply, 2);
    position = (ByteAt(reply, 5) & 0x80) ? -magnitude : magnitude;
    return true;
}

bool JczPacket::GalvoPosition(const QByteArray& reply, uint16_t& x, uint16_t& y)
{
    // Both words are read into locals first, so x and y change together or not at all.
    uint16_t px = 0;
    uint16_t py = 0;
    if (!Word(reply, 2, px) || !Word(reply, 4, py))
        return false;
    x = px;
    y = py;
    return true;
}
