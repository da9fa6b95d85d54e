// libFuzzer target: any bytes as the stream from a network bridge, cut into
// pieces whose sizes come from the input itself, through the relay's frame
// reader. It aborts when the packets differ from those of a plain reading of
// the whole stream at once, or when the reader holds more than one frame.

#include <QByteArray>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "connections/relayframereader.h"

namespace {

constexpr size_t kMaxInput = 1 << 18;

// The frames read the plain way, for comparison.
QVector<RelayPacket> ReadWhole(const QByteArray& stream)
{
    QVector<RelayPacket> packets;
    int at = 0;
    while (stream.size() - at >= 3) {
        const int length = quint8(stream[at + 1]) * 256 + quint8(stream[at + 2]);
        if (stream.size() - at - 3 < length)
            break;
        if (length > 0)
            packets.push_back(RelayPacket{quint8(stream[at]), stream.mid(at + 3, length)});
        at += 3 + length;
    }
    return packets;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    // The first byte picks the piece size (1..256); the rest is the stream.
    const int piece = int(data[0]) + 1;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));

    RelayFrameReader reader;
    QVector<RelayPacket> packets;
    for (int at = 0; at < stream.size(); at += piece) {
        if (reader.Want() <= 0 || reader.Want() > 65535)
            abort();
        const QByteArray cut = stream.mid(at, piece);
        reader.Feed(cut.constData(), cut.size(), [&](RelayPacket&& p) { packets.push_back(std::move(p)); });
    }
    const QVector<RelayPacket> expected = ReadWhole(stream);
    if (packets.size() != expected.size())
        abort();
    for (int i = 0; i < packets.size(); ++i)
        if (packets[i].type != expected[i].type || packets[i].payload != expected[i].payload)
            abort();
    if (reader.Reset() > 65535 + 3)
        abort();
    return 0;
}
