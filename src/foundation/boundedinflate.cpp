/*
 * Decompresses zlib, zstd and length-prefixed zlib data in memory under a cap on the output.
 * BoundedInflate clears the output, clamps the limit and picks one of two stream loops, which
 * append piece by piece and report how they ended. The loops may leave partial output behind on
 * failure; BoundedInflate discards it, so callers see either the whole result or nothing.
 * InflateFailureReason turns the outcome into text and expects the limit that was passed to the
 * decoder.
 */
#include "foundation/boundedinflate.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

// The output is taken in pieces of this size and the limit checked before
// each is kept, so a bomb stops within one piece of the limit.
constexpr int kPiece = 64 * 1024;
// A QByteArray holds a little less than 2 GiB.
constexpr qint64 kMostBytes = 0x7FFFFFFFll - 4096;

// Appends the decoded stream to out. mustEnd decides what input that runs out before the end
// marker means: Damaged when true, Done with the bytes so far when false. Bytes after the end
// marker are ignored.
InflateResult InflateZlibStream(const char* data, qint64 size, qint64 limit, bool mustEnd, QByteArray& out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return InflateResult::Damaged;
    std::vector<char> piece(kPiece);
    qint64 remaining = size;
    const char* next = data;
    InflateResult result = InflateResult::Damaged;
    for (;;) {
        if (zs.avail_in == 0 && remaining > 0) {
            // zlib counts its input in a uInt, so a larger input is handed over in chunks of at
            // most 1 GiB.
            const uInt chunk = uInt(std::min<qint64>(remaining, 1 << 30));
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            zs.avail_in = chunk;
            next += chunk;
            remaining -= chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(piece.data());
        zs.avail_out = uInt(piece.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qint64 produced = qint64(piece.size()) - zs.avail_out;
        // Z_BUF_ERROR only says that no progress was possible and is handled below; any other
        // code, a request for a preset dictionary included, leaves the result Damaged.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            break;
        // Checked before the append, so out never passes the limit; output of exactly the limit is
        // accepted.
        if (qint64(out.size()) + produced > limit) {
            result = InflateResult::TooLarge;
            break;
        }
        out.append(piece.data(), int(produced));
        if (rc == Z_STREAM_END) {
            result = InflateResult::Done;
            break;
        }
        if (rc == Z_BUF_ERROR || (produced == 0 && zs.avail_in == 0 && remaining == 0)) {
            // The input ended before the stream did.
            if (!mustEnd)
                result = InflateResult::Done;
            break;
        }
    }
    inflateEnd(&zs);
    return result;
}

InflateResult InflateZstdFrames(const char* data, qint64 size, qint64 limit, QByteArray& out)
{
    if (size <= 0)
        return InflateResult::Damaged;
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    if (!ctx)
        return InflateResult::Damaged;
    // ZSTD_DStreamOutSize is the output size zstd recommends, enough to flush a complete block in
    // one go.
    std::vector<char> piece(std::max<size_t>(ZSTD_DStreamOutSize(), kPiece));
    ZSTD_inBuffer in{data, size_t(size), 0};
    InflateResult result = InflateResult::Damaged;
    for (;;) {
        ZSTD_outBuffer o{piece.data(), piece.size(), 0};
        const size_t left = ZSTD_decompressStream(ctx, &o, &in);
        if (ZSTD_isError(left))
            break;
        if (qint64(out.size()) + qint64(o.pos) > limit) {
            result = InflateResult::TooLarge;
            break;
        }
        out.append(piece.data(), int(o.pos));
        const bool inputUsed = in.pos == in.size;
        // A return of 0 means a frame is complete and flushed. With input left over, the loop goes
        // on to the next frame; frames that together make no bytes count as Damaged.
        if (left == 0 && inputUsed) {
            if (!out.isEmpty())
                result = InflateResult::Done;
            break;
        }
        // Output not filled with all input taken: the frame is cut short.
        if (inputUsed && o.pos < o.size)
            break;
    }
    ZSTD_freeDCtx(ctx);
    return result;
}

} // namespace

InflateResult BoundedInflate(CompressedFormat format, const char* data, qint64 size, qint64 limit, QByteArray& out)
{
    // The output is emptied before the input is read, so data must not point into out's own
    // buffer.
    out.clear();
    limit = std::clamp<qint64>(limit, 0, kMostBytes);
    if (!data || size <= 0)
        return InflateResult::Damaged;
    InflateResult result = InflateResult::Damaged;
    switch (format) {
    case CompressedFormat::Zlib:
        result = InflateZlibStream(data, size, limit, false, out);
        break;
    case CompressedFormat::Zstd:
        result = InflateZstdFrames(data, size, limit, out);
        break;
    case CompressedFormat::QtCompressed: {
        if (size < 4)
            break;
        // Going through quint8 keeps a byte of 0x80 or more from being sign-extended. The bytes 00
        // 01 00 00 give 65536.
        const quint32 declared = (quint32(quint8(data[0])) << 24) | (quint32(quint8(data[1])) << 16)
                               | (quint32(quint8(data[2])) << 8) | quint32(quint8(data[3]));
        // A length past the limit is refused at once; a stream making more
        // than its length is damaged, so neither number alone decides.
        if (qint64(declared) > limit) {
            result = InflateResult::TooLarge;
            break;
        }
        // The declared length serves as the limit here, so TooLarge means the stream broke its own
        // promise and is turned into Damaged: 10 bytes declared and 12 made, for example. Making
        // fewer than declared still passes.
        result = InflateZlibStream(data + 4, size - 4, qint64(declared), true, out);
        if (result == InflateResult::TooLarge || (result == InflateResult::Done && out.isEmpty()))
            result = InflateResult::Damaged;
        break;
    }
    }
    // Assigning a new array drops the partial output; squeeze gives back the spare capacity that
    // the appends built up.
    if (result != InflateResult::Done)
        out = QByteArray();
    else
        out.squeeze();
    return result;
}

InflateResult BoundedInflate(CompressedFormat format, const QByteArray& data, qint64 limit, QByteArray& out)
{
    return BoundedInflate(format, data.constData(), data.size(), limit, out);
}

QString InflateFailureReason(InflateResult result, qint64 limit)
{
    switch (result) {
    case InflateResult::Done:
        return QString();
    case InflateResult::TooLarge:
        return QCoreApplication::translate("BoundedInflate", "its compressed data would make more than %1 MB")
            .arg(QString::number(double(limit) / (1024.0 * 1024.0), 'g', 4));
    case InflateResult::Damaged:
        break;
    }
    return QCoreApplication::translate("BoundedInflate", "its compressed data are damaged");
}
