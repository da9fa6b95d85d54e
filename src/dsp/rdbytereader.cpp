#include "dsp/rdbytereader.h"

quint8 RDByteReader::ReadByte()
{
    if (position >= length)
        return 0;
    return data[position++];
}

quint8 RDByteReader::Peek(int offset) const
{
    if (offset < 0 || offset >= length - position)
        return 0;
    return data[position + offset];
}

qint16 RDByteReader::ReadInt14()
{
    const quint32 a = ReadByte();
    const quint32 b = ReadByte();
    quint32 v = (a << 7) | b;
    if (a & 0x40)
        v |= 0xE000;
    return static_cast<qint16>(static_cast<quint16>(v & 0xFFFF));
}

qint32 RDByteReader::ReadInt35()
{
    // Unsigned, so that the first group's bits leave the top without
    // touching a sign bit.
    quint32 v = 0;
    for (int i = 0; i < 5; ++i)
        v = (v << 7) | ReadByte();
    return static_cast<qint32>(v);
}
