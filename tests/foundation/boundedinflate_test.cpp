// The one bounded decompression: what a stream makes stops at the limit,
// whatever the data declare, and each failure says which kind it was.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>
#include <zstd.h>

#include "foundation/boundedinflate.h"

namespace {

// compressBound gives the worst-case size, so compress2 has room for any input; it then sets size
// to the bytes really written, and the resize drops the rest of the buffer.
QByteArray Zlib(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), 9);
    out.resize(int(size));
    return out;
}

// Makes one frame, with the same room-then-shrink steps as Zlib, except that ZSTD_compress returns
// the written size. The inner call runs before the resize, so it sees the full buffer.
QByteArray Zstd(const QByteArray& data)
{
    QByteArray out(int(ZSTD_compressBound(size_t(data.size()))), '\0');
    out.resize(int(ZSTD_compress(out.data(), size_t(out.size()), data.constData(), size_t(data.size()), 19)));
    return out;
}

// qCompress's layout with any declared length.
QByteArray QtCompressed(const QByteArray& data, quint32 declared)
{
    // Four big-endian length bytes go ahead of the zlib stream. The length is the caller's and
    // need not match data, which is how the cases below declare 100 bytes over a 4 MiB stream.
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(declared, out.data());
    return out + Zlib(data);
}

} // namespace

TEST(BoundedInflate, StopsAtTheLimitOnWhatItMakes)
{
    // 16 bytes repeated 500 times make 8000, so a limit of 8000 must pass and 7999 must fail as
    // TooLarge.
    const QByteArray text = QByteArray("0 0 m 100 0 l S\n").repeated(500);
    const QByteArray zeros(4 << 20, '\0'); // 4 MiB from a few kilobytes
    const QByteArray zlibBomb = Zlib(zeros);
    const QByteArray zstdBomb = Zstd(zeros);
    // Both inputs must be far below the 1 MiB limit, so that TooLarge can only be about what they
    // make, not about their own size.
    ASSERT_LT(zlibBomb.size(), 8 * 1024);
    ASSERT_LT(zstdBomb.size(), 1024);
    const QByteArray z = Zlib(text);
    const QByteArray zs = Zstd(text) + Zstd(text); // two frames
    // For a Done case an empty made does not mean empty output: it stands for any non-empty prefix
    // of text, as the point where the cut stream ends is not fixed.
    struct Case {
        const char* name;
        CompressedFormat format;
        QByteArray data;
        qint64 limit;
        InflateResult result;
        QByteArray made;
    } cases[] = {
        {"zlib", CompressedFormat::Zlib, z, 1 << 20, InflateResult::Done, text},
        {"zlib exactly at the limit", CompressedFormat::Zlib, z, text.size(), InflateResult::Done, text},
        {"zlib one byte past", CompressedFormat::Zlib, z, text.size() - 1, InflateResult::TooLarge, {}},
        {"zlib bomb", CompressedFormat::Zlib, zlibBomb, 1 << 20, InflateResult::TooLarge, {}},
        {"zlib cut short keeps what it holds", CompressedFormat::Zlib, z.left(z.size() - 6), 1 << 20,
         InflateResult::Done, {}},
        {"raw deflate is not zlib", CompressedFormat::Zlib, z.mid(2), 1 << 20, InflateResult::Damaged, {}},
        {"zstd frames", CompressedFormat::Zstd, zs, 1 << 20, InflateResult::Done, text + text},
        {"zstd bomb", CompressedFormat::Zstd, zstdBomb, 1 << 20, InflateResult::TooLarge, {}},
        {"zstd cut short", CompressedFormat::Zstd, zs.left(zs.size() / 4), 1 << 20, InflateResult::Damaged, {}},
        {"zstd garbage", CompressedFormat::Zstd, "not zstd at all", 1 << 20, InflateResult::Damaged, {}},
        {"qCompress", CompressedFormat::QtCompressed, qCompress(text), 1 << 20, InflateResult::Done, text},
        // A small declaration does not let the stream make more.
        {"qCompress declaring 100 bytes", CompressedFormat::QtCompressed, QtCompressed(zeros, 100), 1 << 30,
         InflateResult::Damaged, {}},
        // A declaration within the limit over a stream that passes it.
        {"qCompress declaring the limit", CompressedFormat::QtCompressed, QtCompressed(zeros, 1 << 20), 1 << 20,
         InflateResult::Damaged, {}},
        {"qCompress declaring 4 GiB", CompressedFormat::QtCompressed, QtCompressed(text, 0xFFFFFFFFu), 1 << 20,
         InflateResult::TooLarge, {}},
        {"qCompress cut short", CompressedFormat::QtCompressed, qCompress(text).left(20), 1 << 20,
         InflateResult::Damaged, {}},
        {"qCompress of nothing", CompressedFormat::QtCompressed, QByteArray(3, '\0'), 1 << 20,
         InflateResult::Damaged, {}},
        {"empty", CompressedFormat::Zlib, QByteArray(), 1 << 20, InflateResult::Damaged, {}},
    };
    for (const Case& c : cases) {
        // Old contents make sure that a failure clears out and that a success replaces it rather
        // than appending.
        QByteArray out = "old";
        EXPECT_EQ(BoundedInflate(c.format, c.data, c.limit, out), c.result) << c.name;
        if (c.result != InflateResult::Done)
            EXPECT_TRUE(out.isEmpty()) << c.name;
        else if (!c.made.isEmpty())
            EXPECT_EQ(out, c.made) << c.name;
        else
            EXPECT_TRUE(!out.isEmpty() && text.startsWith(out)) << c.name;
        EXPECT_LE(out.size(), c.limit) << c.name;
    }
}

TEST(BoundedInflate, ReasonsNameTheLimit)
{
    // Done has no reason, whatever the limit. 64ll << 20 is 67108864 bytes, told as 64 MB, so the
    // text counts in units of 1 << 20; the damaged text leaves the limit out.
    EXPECT_TRUE(InflateFailureReason(InflateResult::Done, 1).isEmpty());
    EXPECT_EQ(InflateFailureReason(InflateResult::TooLarge, 64ll << 20), "its compressed data would make more than 64 MB");
    EXPECT_EQ(InflateFailureReason(InflateResult::Damaged, 64ll << 20), "its compressed data are damaged");
}
