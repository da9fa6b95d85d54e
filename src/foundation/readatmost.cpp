#include "foundation/readatmost.h"

#include <QIODevice>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kMinPiece = 4 * 1024;
constexpr qint64 kGrowPiece = 64 * 1024;

} // namespace

QByteArray ReadAtMost(QIODevice& device, qint64 maxBytes)
{
    QByteArray out;
    // A QByteArray holds at most INT_MAX bytes.
    maxBytes = std::min<qint64>(maxBytes, std::numeric_limits<int>::max() - 1);
    if (maxBytes <= 0)
        return out;
    // A regular file says how much is left; a sequential device or a file
    // of the kernel (which reports no size) is read in growing pieces.
    qint64 piece = kGrowPiece;
    bool sized = false;
    if (!device.isSequential()) {
        const qint64 left = device.size() - device.pos();
        sized = left > 0;
        if (sized)
            piece = std::max(left + 1, kMinPiece);
    }
    while (out.size() < maxBytes) {
        const int have = out.size();
        const qint64 want = std::min<qint64>(piece, maxBytes - have);
        out.resize(have + int(want));
        const qint64 got = device.read(out.data() + have, want);
        if (got <= 0) {
            out.resize(have);
            break;
        }
        out.resize(have + int(got));
        // A file that has a size reads short only at its end.
        if (sized && got < want)
            break;
        piece = std::max<qint64>(kGrowPiece, out.size());
    }
    return out;
}
