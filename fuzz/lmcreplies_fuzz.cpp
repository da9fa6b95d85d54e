// libFuzzer target: any bytes as the replies of an LMC marking board, fed in
// pieces of any size through the worker's reply reader over a scripted
// connection, and through the readers of reply words. It aborts when a reply
// of fewer than 8 bytes is taken as whole, when the reader does not end, or
// when a failed read does not show as a link error.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "galvo/jczpacket.h"
#include "galvo/protocol_jczfiber_thread.h"
#include "support/fakeusbconnection.h"

namespace {

constexpr size_t kMaxInput = 4096;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    // The first byte cuts the rest into pieces; a zero piece is a time-out.
    const int piece = data[0] % 9;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    FakeUsbConnection link;
    for (int at = 0; at < bytes.size();) {
        if (piece == 0) {
            link.QueueTimeout();
            ++at;
            continue;
        }
        link.QueueRead(bytes.mid(at, piece));
        at += piece;
    }
    Protocol_JCZFiber_Thread worker(&link);
    int replies = 0;
    while (!worker.linkError.load() && replies <= int(size)) {
        worker.ReadReply();
        ++replies;
        const QByteArray& reply = worker.LastReply();
        if (!worker.linkError.load() && reply.size() < JczPacket::kReplySize)
            std::abort();
        uint16_t word = 0;
        int32_t position = 0;
        uint16_t x = 0;
        uint16_t y = 0;
        const bool whole = reply.size() >= JczPacket::kReplySize;
        if (JczPacket::InputWord(reply, word) != whole || JczPacket::AxisPosition(reply, position) != whole ||
            JczPacket::GalvoPosition(reply, x, y) != whole)
            std::abort();
        if (whole && (position > 0xFFFFFF || position < -0xFFFFFF))
            std::abort();
    }
    if (replies > int(size))
        std::abort(); // the reader must stop when the script runs out
    return 0;
}
