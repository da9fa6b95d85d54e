/*
 * Gathers stream bytes in one buffer, first a header, then its payload; expectedLength tells which
 * of the two is under way.
 */
#include "connections/relayframereader.h"

#include <algorithm>

int RelayFrameReader::Want() const
{
    return expectedLength == 0 ? HeaderSize - partial.size() : expectedLength - partial.size();
}

void RelayFrameReader::Feed(const char* data, int n, const std::function<void(RelayPacket&&)>& deliver)
{
    while (n > 0) {
        const int take = std::min(n, Want());
        partial.append(data, take);
        data += take;
        n -= take;
        if (expectedLength == 0) {
            if (partial.size() == HeaderSize) {
                frameType = static_cast<quint8>(partial[0]);
                // Bytes 0x01 0x2C give 300. A length of 0 leaves the reader expecting the next
                // header.
                expectedLength = static_cast<quint8>(partial[1]) * 256 + static_cast<quint8>(partial[2]);
                partial.clear();
            }
        } else if (partial.size() == expectedLength) {
            deliver(RelayPacket{frameType, partial});
            partial.clear();
            expectedLength = 0;
        }
    }
}

int RelayFrameReader::Reset()
{
    // Within a payload the header has already left the buffer, so it is added back: 10 payload
    // bytes count as 13.
    const int held = InFrame() ? partial.size() + (expectedLength > 0 ? HeaderSize : 0) : 0;
    partial.clear();
    expectedLength = 0;
    return held;
}
