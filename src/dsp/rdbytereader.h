#pragma once

#include <QtGlobal>

// A cursor over decoded Ruida job-file bytes that reads the controller's
// 7-bit number groups. It never reads past the end: bytes a read would take
// from beyond it count as 0, and the position stops at the end.
class RDByteReader
{
public:
    // An empty reader: every read gives 0 until a buffer is attached.
    RDByteReader() = default;
    RDByteReader(const quint8* bytes, int size) : data(bytes), length(bytes && size > 0 ? size : 0) {}

    // The byte at the position, advancing by one; 0 at the end (no advance).
    quint8 ReadByte();
    // The byte at position + offset, 0 at or beyond the end; no advance.
    quint8 Peek(int offset) const;
    // Two groups a, b as a 14-bit two's-complement number (-8192 to 8191).
    qint16 ReadInt14();
    // Five groups as a 32-bit number, without sign extension: the top bits
    // of the first group fall off (five 7F groups are -1).
    qint32 ReadInt35();

    bool AtEnd() const { return position >= length; }
    int Position() const { return position; }

    const quint8* data = nullptr;
    int length = 0;
    int position = 0;
};
