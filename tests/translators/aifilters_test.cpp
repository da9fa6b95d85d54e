/*
 * Builds compressed and encoded input in memory and checks that the filter decoders give back the
 * expected bytes, or fail in the expected way. PackCodes and LzwEncode form an encoder that shares
 * no code with the decoder under test, and two small helpers wrap zlib and zstd. The tests go from
 * single filters, through damaged data and size limits, to a stream dictionary whose filters run
 * in sequence. One case also runs a whole PDF through the importer, to show that an oversized
 * stream does not cost the page its drawing.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <zlib.h>
#include <zstd.h>

#include "aitestsupport.h"
#include "foundation/boundedinflate.h"
#include "translators/ai/pdffilters.h"

namespace aitest {

// Packs codes most significant bit first, `width(i)` bits for code i.
QByteArray PackCodes(const std::vector<int>& codes, const std::vector<int>& widths)
{
    QByteArray out;
    quint64 buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        // Bits already written stay in the buffer and drift off the top. That does no harm, since
        // only the lowest `bits` bits are pending, fewer than eight after each round. Codes 65 and
        // 500 at 9 bits become 20 FD 00 in hex.
        buffer = (buffer << widths[i]) | quint64(codes[i]);
        bits += widths[i];
        while (bits >= 8) {
            out.append(char((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    // The leftover bits move to the top of the last byte, with zeros below them.
    if (bits > 0)
        out.append(char((buffer << (8 - bits)) & 0xFF));
    return out;
}

// A plain LZW encoder with PDF's early code-width change, written from the
// published description, to give the decoder input it did not make.
QByteArray LzwEncode(const QByteArray& input, bool leadingClear)
{
    std::vector<int> codes, widths;
    std::map<QByteArray, int> table;
    auto reset = [&] {
        table.clear();
        for (int i = 0; i < 256; ++i)
            table[QByteArray(1, char(i))] = i;
    };
    // With every single byte in the table, the first lookup always matches, so `w` is never empty
    // when its code is written below.
    reset();
    // 256 is the clear code and 257 the end code, so new strings start at 258.
    int next = 258;
    int width = 9;
    if (leadingClear) {
        codes.push_back(256);
        widths.push_back(9);
    }
    QByteArray w;
    for (char c : input) {
        QByteArray wc = w + c;
        if (table.count(wc)) {
            w = wc;
            continue;
        }
        codes.push_back(table[w]);
        widths.push_back(width);
        // Once entry 511 is added, `next` is 512, and 513 > 512 makes the following code 10 bits
        // wide. A decoder learns each entry one code later, so it has only reached 510 at that
        // point. At 4096 the table freezes, and no clear code is sent.
        if (next < 4096) {
            table[wc] = next++;
            // early change: widen once the next code would need it
            if (next + 1 > (1 << width) && width < 12)
                ++width;
        }
        w = QByteArray(1, c);
    }
    // Empty input skips this and yields just the end code, after the clear code if one was asked
    // for.
    if (!w.isEmpty()) {
        codes.push_back(table[w]);
        widths.push_back(width);
    }
    codes.push_back(257);
    widths.push_back(width);
    return PackCodes(codes, widths);
}

QByteArray ZlibCompress(const QByteArray& in)
{
    uLongf len = compressBound(uLong(in.size()));
    QByteArray out(int(len), '\0');
    // `len` goes in as the room available and comes back as the bytes used, hence the resize after
    // it.
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.constData()),
              uLong(in.size()), 9);
    out.resize(int(len));
    return out;
}

QByteArray ZstdCompress(const QByteArray& in)
{
    QByteArray out(int(ZSTD_compressBound(size_t(in.size()))), '\0');
    const size_t n = ZSTD_compress(out.data(), size_t(out.size()), in.constData(), size_t(in.size()), 19);
    out.resize(int(n));
    return out;
}

} // namespace aitest

using namespace aitest;

TEST(AiFilters, TextFiltersDecodeTheirEdgeCases)
{
    struct Case {
        const char* name;
        bool hex;
        QByteArray in;
        QByteArray out;
    };
    // "ABC>" reads as AB, then C with a zero low digit, C0. In "87cURDZ~>" the last group has
    // digits 35 and 57; filling it up with 84s gives 1862641124, whose top byte is "o", while
    // zeros would give "n".
    const Case cases[] = {
        {"hex pairs", true, "48656C6C6F>", "Hello"},
        {"hex with blanks and lower case", true, "48 65 6c\n6C 6F>", "Hello"},
        {"hex lone last digit", true, "ABC>", QByteArray("\xAB\xC0", 2)},
        {"hex stops at a stranger", true, "41G42", "A"},
        {"85 five digits give four bytes", false, "87cUR~>", "Hell"},
        {"85 group of two gives one byte", false, "87cURDZ~>", "Hello"},
        {"85 z is four zero bytes", false, "z~>", QByteArray(4, '\0')},
        {"85 z drops an unfinished group", false, "87z~>", QByteArray(4, '\0')},
        {"85 without end marker drops the group", false, "87cURDZ", "Hell"},
    };
    for (const Case& c : cases) {
        const QByteArray got = c.hex ? AsciiHexDecode(c.in) : Ascii85Decode(c.in);
        EXPECT_EQ(got, c.out) << c.name;
    }
}

TEST(AiFilters, LzwDecodesWhatAnIndependentEncoderWrote)
{
    // The example of the PDF reference: 45 45 45 45 45 65 45 45 45 66.
    const QByteArray reference("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9);
    QByteArray out;
    LzwDecoder lzw;
    ASSERT_TRUE(lzw.Decode(reference.constData(), reference.size(), out, 1 << 20));
    EXPECT_EQ(out, QByteArray("\x2D\x2D\x2D\x2D\x2D\x41\x2D\x2D\x2D\x42"));

    // With and without a leading clear code; past 4096 table entries the
    // codes stay 12 bits wide and the table stays full.
    QByteArray random(40000, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (char& c : random)
        c = char(rng.bounded(6) + 'a');
    for (bool clear : {true, false}) {
        const QByteArray encoded = LzwEncode(random, clear);
        QByteArray decoded;
        LzwDecoder d;
        EXPECT_TRUE(d.Decode(encoded.constData(), encoded.size(), decoded, 1 << 24)) << clear;
        EXPECT_EQ(decoded, random) << clear;
    }
    // A code far outside the table fails without reading outside it.
    const QByteArray bad = PackCodes({65, 500}, {9, 9});
    // 65 decodes to "A", but 500 lies far above 258, the first free entry. What was decoded before
    // the failure stays in the output.
    QByteArray partial;
    LzwDecoder b;
    EXPECT_FALSE(b.Decode(bad.constData(), bad.size(), partial, 1 << 20));
    EXPECT_EQ(partial, "A");
}

TEST(AiFilters, InflateKeepsTruncatedDataAndRefusesRawDeflate)
{
    const QByteArray text = QByteArray("0 0 m 100 0 l S\n").repeated(200);
    const QByteArray z = ZlibCompress(text);
    QByteArray out;
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zlib, z, 1 << 20, out), InflateResult::Done);
    EXPECT_EQ(out, text);
    // Cut before its end marker: the bytes it holds.
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zlib, z.constData(), z.size() - 8, 1 << 20, out), InflateResult::Done);
    // The cut takes the four checksum bytes and the last four bytes of deflate data, so `out` may
    // be shorter than the text but must be a prefix of it.
    EXPECT_FALSE(out.isEmpty());
    EXPECT_TRUE(text.startsWith(out));
    // Without the zlib header.
    const QByteArray raw = z.mid(2);
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zlib, raw, 1 << 20, out), InflateResult::Damaged);
    // `out` still held text from the call before, so this also shows that a failure empties it.
    EXPECT_TRUE(out.isEmpty());
}

TEST(AiFilters, DecompressionBombsFailOnlyTheirStream)
{
    const QByteArray zeros(8 * 1024 * 1024, '\0');
    const QByteArray z = ZlibCompress(zeros);
    const QByteArray zs = ZstdCompress(zeros);
    StreamLimits limits;
    // By ratio: far more than 1000 times the input.
    ASSERT_GT(qint64(zeros.size()), 1000ll * zs.size());
    QByteArray out;
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zstd, zs, limits.CapFor(zs.size()), out), InflateResult::TooLarge);
    EXPECT_TRUE(out.isEmpty());
    // By size: a lowered cap stands for the real one.
    limits.maxOutput = 1024 * 1024;
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zlib, z, limits.CapFor(z.size()), out), InflateResult::TooLarge);
    EXPECT_TRUE(out.isEmpty());
    // Both limits have to rise: 64 MiB leaves room for the 8 MiB result, and the zstd input was
    // shown above to exceed 1000 to 1.
    limits.maxOutput = 64ll * 1024 * 1024;
    limits.maxRatio = 100000;
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zlib, z, limits.CapFor(z.size()), out), InflateResult::Done);
    EXPECT_EQ(out.size(), zeros.size());
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zstd, zs, limits.CapFor(zs.size()), out), InflateResult::Done);
    EXPECT_EQ(out.size(), zeros.size());
    // A truncated zstd frame fails.
    EXPECT_EQ(BoundedInflate(CompressedFormat::Zstd, zs.constData(), zs.size() / 2, 1 << 30, out), InflateResult::Damaged);

    // In a file: the bomb's stream decodes to nothing; the page's own
    // content still imports.
    ImportState app;
    // Spaces draw nothing even when decoded, so the single leaf below can only be the page's own
    // line.
    const QByteArray bomb = ZlibCompress(QByteArray(4 * 1024 * 1024, ' '));
    const QByteArray pdf = OnePage("0 0 m 72 0 l S", {StreamObject(bomb, "/Filter /FlateDecode")});
    auto result = ImportAi(pdf);
    ASSERT_TRUE(result);
    EXPECT_EQ(Leaves(result.get()).size(), 1);
}

TEST(AiFilters, FilterChainsAndPredictors)
{
    // ASCII85 then Flate, in that order.
    const QByteArray content = "10 10 m 100 10 l S";
    const QByteArray z = ZlibCompress(content);
    // base-85 of the zlib bytes, written by hand from the published rule
    QByteArray a85;
    for (int i = 0; i < z.size(); i += 4) {
        quint32 v = 0;
        // A short last group of n bytes is filled with zeros and written as n + 1 digits, so one
        // byte becomes two digits.
        const int n = std::min(4, int(z.size()) - i);
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (k < n ? uchar(z[i + k]) : 0);
        char digits[5];
        for (int k = 4; k >= 0; --k) {
            digits[k] = char(v % 85 + 33);
            v /= 85;
        }
        a85.append(digits, n + 1);
    }
    a85 += "~>";
    PDFObject_Stream stream;
    stream.dictionary = std::make_unique<PDFObject_Dictionary>();
    auto filters = std::make_unique<PDFObject_Array>();
    // Filters are undone in the order listed, so the outermost encoding comes first.
    filters->elements.push_back(std::make_unique<PDFObject_Name>("ASCII85Decode"));
    filters->elements.push_back(std::make_unique<PDFObject_Name>("FlateDecode"));
    stream.dictionary->entries["Filter"] = std::move(filters);
    stream.data = a85;
    EXPECT_TRUE(DecodeStream(stream, StreamLimits()));
    EXPECT_EQ(stream.data, content);

    struct Png {
        int type;
        quint8 raw, left, up, upLeft, expected;
    };
    // Type 3 adds the halved sum rounded down: (10 + 3) / 2 is 6, and 5 + 6 is 11. Type 4 adds the
    // neighbour nearest to left + up - upLeft: for 10, 20, 10 that is 20, giving 25. Sums wrap at
    // 256, so 250 + 10 is 4, and the unknown type 9 leaves the byte as it is.
    const Png cases[] = {
        {0, 5, 1, 2, 3, 5}, {1, 5, 1, 2, 3, 6}, {2, 5, 1, 2, 3, 7}, {3, 5, 10, 3, 0, 11},
        {4, 5, 10, 20, 10, 25}, {4, 5, 20, 10, 10, 25}, {4, 250, 10, 10, 10, 4}, {9, 5, 1, 2, 3, 5},
    };
    for (const Png& c : cases)
        EXPECT_EQ(PngUnpredictByte(c.type, c.raw, c.left, c.up, c.upLeft), c.expected) << c.type;
}
