#pragma once

#include <QByteArray>

#include <functional>

// One message to or from the network bridge: its type byte and payload.
struct RelayPacket
{
    quint8 type = 0;
    QByteArray payload;
};

// Cuts the byte stream from a network bridge into packets: a type byte, a
// 16-bit big-endian payload length, the payload. Any type byte is taken; a
// header announcing no payload delivers nothing. Holds at most one frame's
// bytes (65535 + 3), however the stream is cut into pieces.
class RelayFrameReader
{
public:
    static constexpr int HeaderSize = 3;

    // How many bytes finish the current header or payload; never 0.
    int Want() const;
    // Takes all n bytes, handing each completed packet to `deliver`.
    void Feed(const char* data, int n, const std::function<void(RelayPacket&&)>& deliver);
    // Forgets a frame begun; answers how many of its bytes were held (0 when
    // none), for the log.
    int Reset();
    bool InFrame() const { return expectedLength > 0 || !partial.isEmpty(); }
    int ExpectedLength() const { return expectedLength; }

private:
    QByteArray partial;     // bytes of the header or payload being received
    int expectedLength = 0; // 0 while a header is expected
    quint8 frameType = 0;
};
