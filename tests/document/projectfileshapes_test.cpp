/*
 * Holds numbers, compact path lists and shape elements to the exact texts they are written as and
 * the exact values they are read back to. The number tests compare the fast formatters and parsers
 * with the C and C++ libraries, over picked values and a repeatable random stream. The path tests
 * work on PathListText alone, turning vertices and prims into text and back. The later tests go
 * through XML: they build a Document or a file by hand, write or read it, and check the elements,
 * the shapes and loadMessages. Vertices come before prims throughout, because prims name vertices
 * by index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "document/io/pathlisttext.h"
#include "document/io/xmlnumbers.h"
#include "projectfiletestsupport.h"

// ---- numbers -------------------------------------------------------------------

TEST(ProjectFileNumbers, GeneralFormatMatchesPrintfInTheCLocale)
{
    // printf in the "C" locale is the oracle for the %g texts of the file.
    const double values[] = {0.0,      -0.0,      0.5,        1e-5,        123456789.0, 100000.0,
                             1e6,      1e-4,      1.0 / 3.0,  2.5e-7,      1e21,        123456.5,
                             999999.5, -12.25,    53.816063,  0.20116368f, 74.197968f,  1e-40,
                             3.4e38,   99999995., 0.1f,       -7.5e-12};
    // Under another numeric locale snprintf could write a decimal comma, and the oracle itself
    // would be wrong.
    std::setlocale(LC_NUMERIC, "C");
    // The digit count decides both rounding and form: 999999.5 is 1e+06 at 6 digits but stays
    // 999999.5 at 8.
    for (const int digits : {6, 8}) {
        for (const double v : values) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.*g", digits, v);
            EXPECT_EQ(FormatRealG(v, digits).toStdString(), std::string(expected)) << v << " %." << digits << "g";
        }
    }
}

// Floats have their own fast formatter; printf of the float's exact value
// stays the oracle. Hand-picked values cover the boundaries (ties that round
// to even, carries to a new digit, the switch between fixed and exponent
// forms, subnormals, the largest float); random bit patterns cover the rest,
// with a fixed seed so that a failure repeats.
TEST(ProjectFileNumbers, FloatFormatMatchesPrintfInTheCLocale)
{
    std::setlocale(LC_NUMERIC, "C");
    std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.0f, -1.0f, 0.1f, 0.2f, 600.0f, 123456.5f,
                                 999999.5f, 99999995.0f, 9999999.5f, 16777216.0f, 1e-4f, 9.9999997e-5f,
                                 1e-5f, 2.5e-7f, 1e-7f, 4.76837158e-7f, 1e8f, 1e10f, 1.5e-39f, 1e-45f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), 53.816063f, 0.20116368f, 74.197968f};
    // Exact ties at 6 and 8 digits: halves that round to even, both ways;
    // the fractional ones also where the digits rounded away are fractional
    // binary digits (1234.125 at 6 digits, 12345.0625 at 8).
    for (const float f : {1234562.5f, 1234567.5f, 12345.65f, 0.125f, 2.5f, 3.5f, 1000000.5f, 100000.25f,
                          1234.125f, 1234.375f, -1234.125f, 12345.0625f, 12345.1875f})
        values.push_back(f);
    // A fixed linear congruential sequence in 32-bit unsigned arithmetic, whose overflow wraps by
    // definition, so each run tests the same values on each platform.
    quint32 state = 20240917u;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        quint32 bits = state;
        // Keeps the sign and fraction bits and sets the exponent field to 110..149, which gives
        // magnitudes from 2^-17 up to just below 2^23. The even rounds keep their raw bits, so
        // infinities, NaNs and subnormals can turn up there.
        if (i % 2) // half of them in the range of drawing coordinates
            bits = (bits & 0x807fffffu) | (quint32(110 + (state >> 8) % 40) << 23);
        float f;
        // Copying the bytes reinterprets the bits as a float without breaking the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
    }
    int failures = 0;
    for (const int digits : {6, 8}) {
        for (const float v : values) {
            char expected[64];
            // The float widens to double without loss, so printf rounds its exact value. At 6
            // digits 1234.125 is a true tie and becomes 1234.12, while 1234.375 becomes 1234.38:
            // the last digit kept is the even one in both.
            std::snprintf(expected, sizeof expected, "%.*g", digits, double(v));
            char got[kFloatTextMax];
            // The text is taken by the returned length, so the test does not count on a
            // terminating zero in the buffer.
            const int n = FormatFloatG(v, digits, got);
            // The counter moves only on a mismatch. The first ten are printed and the rest just
            // counted, so one broken rule does not flood the log with thousands of lines.
            if (std::string(got, size_t(n)) != expected && ++failures <= 10)
                ADD_FAILURE() << expected << " written as " << std::string(got, size_t(n)) << " (%." << digits
                              << "g)";
        }
    }
    EXPECT_EQ(failures, 0);
    // Starts with a letter in the string to show that the number is added behind the existing text
    // and does not replace it.
    QString appended = QStringLiteral("V");
    AppendReal8(appended, 53.816063f);
    EXPECT_EQ(appended, QStringLiteral("V53.816063"));
    EXPECT_EQ(FormatReal6(-12.25f), QStringLiteral("-12.25"));
}

// List coordinates have a fast reading for everyday numbers; the C++
// library's exact conversion of the token's number is the oracle. Tokens
// are the texts the writer makes (6, 8 and 9 digits, so also values halfway
// between two floats) and random digit strings with points, signs, leading
// zeros and exponents, with a fixed seed.
TEST(ProjectFileNumbers, ListNumbersReadExactly)
{
    // Gives the float nearest to the token's decimal value, independent of the locale. A leading
    // plus is stepped over because from_chars does not accept one, while the list parser is
    // expected to.
    auto oracle = [](const std::string& token) {
        const char* begin = token.data();
        if (*begin == '+')
            ++begin;
        float value = 0.0f;
        const char* end = token.data() + token.size();
        const auto result = std::from_chars(begin, end, value, std::chars_format::general);
        if (result.ec == std::errc())
            return value;
        // Out of the float range: infinite above it, 0 below it (the tokens
        // here are all within the range of a double).
        double wide = 0.0;
        // from_chars leaves its result untouched on a range error, so the token is converted again
        // as a double, whose size and sign choose the answer. 3.4028236e38 lies past the halfway
        // point above the largest float and becomes infinite; 5e-324 is below 1 and becomes 0.
        std::from_chars(begin, end, wide, std::chars_format::general);
        const float inf = std::numeric_limits<float>::infinity();
        return std::fabs(wide) >= 1.0 ? (wide < 0 ? -inf : inf) : (wide < 0 || *begin == '-' ? -0.0f : 0.0f);
    };
    // Picked for the borders of the float range and of exact integers. 16777217 is 2^24 + 1,
    // halfway between two floats, and must go to the even one, 16777216. The last few cover an
    // upper case exponent, leading zeros and a point with no digit on one side.
    std::vector<std::string> tokens = {"0", "-0", "+0", "0.0", "1", "-1", "0.1", "600", "1e-45", "1e-38",
                                       "3.4028235e38", "3.4028236e38", "1.17549435e-38", "16777217",
                                       "0.000000000000000000000000000001", "123456789012345678", "5e-324",
                                       "1.5e+7", "2.5E-3", "007.50", ".5", "5.", "9999999999999999"};
    quint32 state = 977u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    char buffer[64];
    for (int i = 0; i < 100000; ++i) {
        quint32 bits = next();
        // Odd rounds get an exponent field of 100..159, so magnitudes from 2^-27 to just below
        // 2^33; even rounds keep any bit pattern.
        if (i % 2)
            bits = (bits & 0x807fffffu) | (quint32(100 + next() % 60) << 23);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Infinity and NaN would print as words, which the list grammar does not take as numbers.
        // The whole round is skipped, its random decimal included.
        if (!std::isfinite(f))
            continue;
        // The cycle of three runs against the odd and even rounds above, so each digit count meets
        // both raw patterns and everyday sizes. Nine digits are enough to tell any two floats
        // apart.
        const int digits = i % 3 == 0 ? 6 : i % 3 == 1 ? 8 : 9;
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, double(f));
        tokens.emplace_back(buffer);
        // A random decimal: sign, up to 18 digits with a point somewhere,
        // maybe an exponent.
        std::string t = (next() % 3 == 0) ? "-" : "";
        const int length = 1 + int(next() % 18);
        // Ranges over 0..length + 1, while the loop below only reaches length - 1. The two top
        // values therefore give a number without a point, and 0 gives one that begins with it.
        const int point = int(next() % (length + 2));
        for (int k = 0; k < length; ++k) {
            if (k == point)
                t += '.';
            t += char('0' + next() % 10);
        }
        // Half of the decimals get an exponent from -40 to 39, so with up to 18 digits many fall
        // outside the float range on either side, yet stay well inside that of a double.
        if (next() % 2)
            t += "e" + std::to_string(int(next() % 80) - 40);
        tokens.push_back(t);
    }
    int failures = 0;
    for (const std::string& token : tokens) {
        // The letter in front makes the reading start at index 1, and the blank and digit behind
        // prove that it stops right after the token instead of running into the next number.
        const QString text = QStringLiteral("V") + QString::fromStdString(token) + QStringLiteral(" 1");
        int pos = 1;
        const float got = ParseListFloat(text, pos);
        const float expected = oracle(token);
        quint32 a;
        quint32 b;
        // The bits are compared, not the values: == would take -0 for 0 and would let a lost sign
        // pass.
        std::memcpy(&a, &got, 4);
        std::memcpy(&b, &expected, 4);
        if ((a != b || pos != 1 + int(token.size())) && ++failures <= 10)
            ADD_FAILURE() << token << " read as " << got << ", expected " << expected << "; stopped at " << pos;
        // The reader's own path: the same token among Latin-1 bytes, ended
        // by a stop letter.
        const std::string bytes = "V" + token + "c0x";
        int bytePos = 1;
        const float fromBytes = ParseListFloat(bytes.data(), int(bytes.size()), bytePos);
        std::memcpy(&a, &fromBytes, 4);
        if ((a != b || bytePos != 1 + int(token.size())) && ++failures <= 10)
            ADD_FAILURE() << token << " read from bytes as " << fromBytes << ", expected " << expected
                          << "; stopped at " << bytePos;
    }
    EXPECT_EQ(failures, 0);
}

TEST(ProjectFileNumbers, AttributeTextsReadLikeTheCLibraryOrAsNoNumber)
{
    // Beyond the float range is infinite and text that is no number is NaN,
    // so that the reader's finite-value check refuses them; only nothing at
    // all is 0, and a value too small for a float is its nearest, 0.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* text;
        float value;
    };
    // The long integer is 3.40282357e38 written out. It is just past the point where rounding goes
    // to the largest float, about 3.40282357e38 less a few units in the tenth digit, so it reads
    // as infinite. 1e39 overflows a float only, 1e400 a double as well.
    for (const Case& c : {Case{"0.5", 0.5f}, Case{" -2.25 ", -2.25f}, Case{"+3", 3.0f}, Case{"1e-05", 1e-5f},
                          Case{"12.", 12.0f}, Case{".5", 0.5f}, Case{"0,5", nan}, Case{"abx", nan},
                          Case{"", 0.0f}, Case{"1.5x", nan}, Case{"1e400", inf}, Case{"1e39", inf},
                          Case{"-1e39", -inf}, Case{"340282357000000000000000000000000000000", inf},
                          Case{"0x10", nan}, Case{"1e-50", 0.0f}, Case{"-0.0000000000000000000000000000000000000000000000001", -0.0f},
                          Case{"inf", inf}, Case{"-Infinity", -inf}, Case{"nan", nan}}) {
        const float got = ParseRealText(QString::fromLatin1(c.text));
        // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(got)) << c.text << " read as " << got;
        else
            EXPECT_EQ(got, c.value) << c.text;
        // The list tokens of the compact texts read the same.
        int pos = 0;
        // Trimmed first, because the position check below expects the reading to end exactly at
        // the end of the token, with no blanks left over.
        const QString token = QString::fromLatin1(c.text).trimmed();
        const float listed = ParseListFloat(token, pos);
        // The words for infinity part the two parsers: an attribute may hold them, but a list
        // token that spells one is no number and gives NaN.
        if (std::isnan(c.value) || token.startsWith("inf") || token.startsWith("-Inf"))
            EXPECT_TRUE(std::isnan(listed)) << c.text << " listed as " << listed;
        else
            EXPECT_EQ(listed, c.value) << c.text;
        // A token that is no number is still passed over whole. With "0,5" the position ends at 3,
        // not at the comma, so a list reader goes on with the next token and not in the middle of
        // a bad one.
        EXPECT_EQ(pos, token.size()) << c.text;
        const QByteArray bytes = token.toLatin1();
        int bytePos = 0;
        // The byte overload is compared with the QString overload, not with the table, so the two
        // must agree on bad tokens too.
        const float fromBytes = ParseListFloat(bytes.constData(), bytes.size(), bytePos);
        if (std::isnan(listed))
            EXPECT_TRUE(std::isnan(fromBytes)) << c.text << " read from bytes as " << fromBytes;
        else
            EXPECT_EQ(fromBytes, listed) << c.text;
        EXPECT_EQ(bytePos, bytes.size()) << c.text;
    }
    EXPECT_EQ(ParseIntText(QStringLiteral("42")), 42);
    // Unlike the float texts, an integer text that does not parse gives 0, whether it has a
    // fraction or exceeds the int range. A list integer that is too large is treated differently:
    // it becomes the largest value.
    EXPECT_EQ(ParseIntText(QStringLiteral("4.2")), 0);
    EXPECT_EQ(ParseIntText(QStringLiteral("99999999999")), 0);
}

TEST(ProjectFileNumbers, AttributeTextsOfAnyCaseLengthOrAlphabet)
{
    // The words in any case and with a sign; a letter beyond ASCII, even
    // one whose lower case is a Latin letter, makes the text no number;
    // Unicode spaces around a number are trimmed; a number longer than any
    // a file writes still reads.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Seventy zeros push the value far out of range in either direction: a 1 before them is 1e70
    // and reads as infinite, a 1 behind "-0." and them is -1e-71 and reads as -0. The x at the end
    // of the last case shows that a long text is checked to its end.
    const QString zeros(70, QLatin1Char('0'));
    struct Case {
        QString text;
        float value;
    };
    for (const Case& c : {Case{QStringLiteral("INF"), inf}, Case{QStringLiteral("+iNfInItY"), inf},
                          Case{QStringLiteral("-INF"), -inf}, Case{QStringLiteral("+NaN"), nan},
                          Case{QStringLiteral("-nAn"), nan}, Case{QStringLiteral("infinit"), nan},
                          Case{QStringLiteral("--1"), nan}, Case{QStringLiteral("+"), nan},
                          Case{QString::fromLatin1("1\xb5"), nan}, Case{QString::fromUtf8("\u0130nf"), nan},
                          Case{QString::fromUtf8("\u00a0 2.5\u2003"), 2.5f}, Case{QString::fromUtf8("\uff11"), nan},
                          Case{QStringLiteral("1") + zeros, inf}, Case{QStringLiteral("-0.") + zeros + QStringLiteral("1"), -0.0f},
                          Case{QStringLiteral("0.") + zeros + QStringLiteral("x"), nan}}) {
        const float got = ParseRealText(c.text);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(got)) << qPrintable(c.text) << " read as " << got;
        } else {
            EXPECT_EQ(got, c.value) << qPrintable(c.text);
            // -0 and 0 compare equal, so the sign that a tiny negative number keeps needs its own
            // check.
            EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << qPrintable(c.text);
        }
    }
}

TEST(ProjectFileNumbers, ListTokensStopAtTheirLettersAndHaveNoLengthLimit)
{
    const QString text = QStringLiteral("V 1.5e2 -3c0x7");
    // Index 1 is the blank after the V. Blanks before a number are skipped by the parser, so the
    // second call can start where the first one stopped.
    int pos = 1;
    EXPECT_EQ(ParseListFloat(text, pos), 150.0f);
    EXPECT_EQ(ParseListFloat(text, pos), -3.0f);
    EXPECT_EQ(text.at(pos), QLatin1Char('c'));

    // A token far beyond 31 characters reads whole, without a buffer.
    const QString longToken = QStringLiteral("0.") + QString(60, QLatin1Char('0')) + QStringLiteral("1e61");
    pos = 0;
    EXPECT_FLOAT_EQ(ParseListFloat(longToken, pos), 1.0f);
    EXPECT_EQ(pos, longToken.size());

    const QString ints = QStringLiteral("L12 7B-1 99999999999999999999N");
    pos = 1;
    EXPECT_EQ(ParseListInt(ints, pos), 12);
    EXPECT_EQ(ParseListInt(ints, pos), 7);
    // The parser stops at the letter without consuming it, so the caller has to step over the B
    // before it reads the next index.
    ++pos;
    EXPECT_EQ(ParseListInt(ints, pos), -1);
    // Too large for 32 bits, so it is held at the largest value. It does not wrap to a small index
    // that might name a real vertex.
    EXPECT_EQ(ParseListInt(ints, pos), std::numeric_limits<qint32>::max());
    EXPECT_EQ(ints.at(pos), QLatin1Char('N'));
}

// ---- path grammars --------------------------------------------------------------

TEST(ProjectFileShapes, CompactListsWriteTheirFixedTexts)
{
    auto two = Polyline({{50, 100}, {50, 0}}, false);
    // The unit x of each handle is written out and its zero y left away: in this form a missing
    // handle field means 0, so a 1 has to be stated.
    EXPECT_EQ(PathListText::VertList(*two), "V50 100c0x1c1x1V50 0c0x1c1x1");
    EXPECT_EQ(PathListText::PrimList(*two), "LineOpen");

    // The same four points in both paths, so that only the closing line can make the two texts
    // differ.
    auto closed = Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    auto open = Polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, false);
    EXPECT_EQ(PathListText::PrimList(*closed), "LineClosed");
    EXPECT_EQ(PathListText::PrimList(*open), "LineOpen");

    PathShape mixed;
    mixed.AddVertex(PathVertex::Line(0, 0));
    mixed.AddVertex(PathVertex::Line(1, 0));
    // A Bezier prim fits neither shorthand, so the prims are spelled out one after the other with
    // no separator; the letter of the next one ends the index before it.
    mixed.AddPrim(PathPrim::BezierType, 0, 1);
    mixed.AddPrim(PathPrim::LineType, 1, 0);
    EXPECT_EQ(PathListText::PrimList(mixed), "B0 1L1 0");

    PathShape bare;
    // With its handles at zero the vertex shrinks to its position, where a plain line vertex would
    // still write its two ones.
    bare.AddVertex(PathVertex{3, 4, 0, 0, 0, 0, 0});
    EXPECT_EQ(PathListText::VertList(bare), "V3 4");

    PathShape curve;
    // The seven fields are x, y, the first handle's x and y, the second handle's x and y, and the
    // smooth flag. The shuffled-looking numbers show in the text which field goes behind which
    // letters.
    curve.AddVertex(PathVertex{165.72585f, 66.960526f, 167.81747f, 73.3405f, 165.79745f, 66.996445f, 0});
    EXPECT_EQ(PathListText::VertList(curve),
              "V165.72585 66.960526c0x167.81747c0y73.3405c1x165.79745c1y66.996445");

    // Both shorthand texts read back to the prims they stand for.
    for (PathShape* p : {closed.get(), open.get()}) {
        PathShape back;
        // The order matters: LineClosed and LineOpen carry no indices, so the prims are made from
        // the number of vertices already in the path.
        PathListText::ParseVertList(PathListText::VertList(*p), back);
        PathListText::ParsePrimList(PathListText::PrimList(*p), back);
        EXPECT_EQ(back.prims.Items(), p->prims.Items());
        EXPECT_EQ(back.verts.Items(), p->verts.Items());
    }
}

TEST(ProjectFileShapes, VertexTextInPiecesIsTheWholeTextCutBetweenVertices)
{
    // Numbers of every length the format writes (the longest, 14
    // characters, among them), handles and the smooth flag.
    PathShape path;
    const float values[] = {0.0f, -1.2345678e-38f, 3.4028235e38f, -0.1f, 165.72585f, 1.0f, -7.0f, 1e-45f};
    const int n = int(sizeof values / sizeof values[0]);
    for (int i = 0; i < 500; ++i) {
        // The offsets 0, 3, 1, 5, 2 and 7 differ modulo 8, so the six numbers of a vertex are six
        // different entries of the table, and each entry comes up in each field as i runs.
        PathVertex v{values[i % n], values[(i + 3) % n], values[(i + 1) % n], values[(i + 5) % n],
                     values[(i + 2) % n], values[(i + 7) % n], quint8(i % 3 == 0)};
        path.AddVertex(v);
    }
    // The byte form must be the Latin-1 text of the string form, since the pieces below are
    // compared with it alone.
    const QByteArray whole = PathListText::VertListBytes(path);
    EXPECT_EQ(QString::fromLatin1(whole), PathListText::VertList(path));
    EXPECT_TRUE(whole.contains("-1.2345678e-38"));
    EXPECT_TRUE(whole.contains('S'));
    // A limit of 1 is smaller than any vertex, which shows that a vertex is passed on whole and
    // not cut. At the other end a vertex takes at most 6 * 14 digits, 14 letters and blanks and
    // the S, 99 characters, so 500 of them stay under 65536.
    for (const int piece : {1, 7, 100, 1 << 16}) {
        QByteArray joined;
        int pieces = 0;
        PathListText::VertListPieces(path, piece, [&](const char* bytes, int size) {
            // A failed ASSERT leaves only this lambda, not the test. The piece is then missing
            // from the joined text, and the comparison after the call fails as well.
            ASSERT_GT(size, 0) << piece;
            EXPECT_EQ(bytes[0], 'V') << "a piece begins with a vertex; piece size " << piece;
            joined.append(bytes, size);
            ++pieces;
        });
        // Equality with the whole text means that nothing is added, lost or reordered at the cuts.
        EXPECT_EQ(joined, whole) << piece;
        if (piece == 1) {
            EXPECT_EQ(pieces, 500) << "each vertex a piece of its own";
        }
        if (piece == 1 << 16) {
            EXPECT_EQ(pieces, 1) << "the whole text one piece";
        }
    }
    PathShape none;
    EXPECT_TRUE(PathListText::VertListBytes(none).isEmpty());
    // The callback must not run at all for an empty path, not even with a size of 0.
    PathListText::VertListPieces(none, 64, [](const char*, int) { ADD_FAILURE() << "no piece for no vertex"; });
}

TEST(ProjectFileShapes, CompactListsReadTheirEdgeCases)
{
    struct Case {
        const char* verts;
        const char* prims;
        int vertexCount;
        QVector<PathPrim> expected;
    };
    // One vertex closes onto itself with a line from 0 to 0, but gives no line when open. In the
    // third case 5 is no index among 3 vertices and the prim is dropped; in the fourth only the
    // prim with -1 goes and its two neighbours stay. The last one has blanks around the letters,
    // which change nothing.
    const Case cases[] = {
        {"V1 2", "LineClosed", 1, {PathPrim{PathPrim::LineType, 0, 0}}},
        {"V1 2", "LineOpen", 1, {}},
        {"V0 0V1 0V1 1", "L0 5", 3, {}},
        {"V0 0V1 0V1 1", "L0 1B1 2L-1 0", 3, {PathPrim{0, 0, 1}, PathPrim{1, 1, 2}}},
        {"V0 0 V1 0", "L 0 1", 2, {PathPrim{0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.verts) + " / " + c.prims);
        PathShape p;
        PathListText::ParseVertList(QString::fromLatin1(c.verts), p);
        PathListText::ParsePrimList(QString::fromLatin1(c.prims), p);
        EXPECT_EQ(p.verts.Size(), c.vertexCount);
        EXPECT_EQ(p.prims.Items(), c.expected);
    }

    PathShape smooth;
    PathListText::ParseVertList(QStringLiteral("V1 2S"), smooth);
    ASSERT_EQ(smooth.verts.Size(), 1);
    EXPECT_EQ(smooth.verts[0], (PathVertex{1, 2, 0, 0, 0, 0, 1}));

    PathShape handle;
    PathListText::ParseVertList(QStringLiteral("V1 2c1y-3"), handle);
    ASSERT_EQ(handle.verts.Size(), 1);
    // Only the second handle's y is given, so it alone is set and the other handle fields stay 0.
    EXPECT_EQ(handle.verts[0], (PathVertex{1, 2, 0, 0, 0, -3, 0}));
}

TEST(ProjectFileShapes, LegacyElementsOmitDefaultsAndDropBadPrims)
{
    ProjectFileState app;
    Document doc;
    PathShape p;
    p.AddVertex(PathVertex{3, 4, 0, 0, 0, 0, 0});
    // The two vertices are opposites: the first has both handle x at 0, the second at 1. In the
    // element form a missing c0x or c1x stands for 1, so the zeros are written and the ones left
    // out. For y the default is 0, so it is the other way round.
    p.AddVertex(PathVertex{5, 6, 1, 0, 1, 1, 1});
    p.AddPrim(PathPrim::BezierType, 0, 1);
    const QByteArray xml = ShapeElement(doc, p, 0);
    const auto v = ElementsNamed(xml, "V");
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[0].value("vx"), "3");
    EXPECT_EQ(v[0].value("c0x"), "0");
    EXPECT_EQ(v[0].value("c1x"), "0");
    EXPECT_FALSE(v[0].hasAttribute("c0y"));
    EXPECT_FALSE(v[1].hasAttribute("c0x"));
    EXPECT_FALSE(v[1].hasAttribute("c1x"));
    EXPECT_EQ(v[1].value("c1y"), "1");
    EXPECT_EQ(v[1].value("sm"), "1");
    const auto prims = ElementsNamed(xml, "P");
    ASSERT_EQ(prims.size(), 1);
    EXPECT_EQ(prims[0].value("T"), "B");

    // Read back (a vertex that is no finite number refuses its path: see
    // the table of unreadable numbers); a prim beyond the vertices read so
    // far is dropped with its line.
    const QByteArray file = ShapeListXml(R"(<Shape Type="Path">
<XForm>1 0 0 1 0 0</XForm>
<V vx="0" vy="0" c0x="2"/>
<V vx="1" vy="1" sm="7" q="9"/>
<P T="B" p0="0" p1="1"/>
<P T="L" p0="1" p1="2"/>
</Shape>)", 0);
    auto read = ReadShapeListBytes(file);
    ASSERT_EQ(read->CountShapes(), 1);
    auto* path = static_cast<PathShape*>(read->GetFirstShape());
    // The attribute c1x is missing and reads as 1, unlike in the compact list, where a missing
    // handle field is 0.
    EXPECT_EQ(path->verts[0], (PathVertex{0, 0, 2, 0, 1, 0, 0}));
    // Any smooth value such as the 7 here is stored as 1, and the unknown attribute q is passed
    // over without harm.
    EXPECT_EQ(path->verts[1], (PathVertex{1, 1, 1, 0, 1, 0, 1}));
    // The second prim asks for vertex 2, but only 0 and 1 exist. It is dropped and reported with
    // its line in the file, while the path and its good prim stay.
    EXPECT_EQ(path->prims.Items(), (QVector<PathPrim>{PathPrim{1, 0, 1}}));
    EXPECT_TRUE(read->loadMessages.contains("Error: prim uses bad vert index (line 8)"))
        << read->loadMessages.join('\n').toStdString();
}

// A number beyond the float range or one that does not parse, in every kind
// of field a shape holds, refuses the shape with a message that names the
// field and the shape's kind; nothing is read as 0.
TEST(ProjectFileShapes, UnreadableNumbersRefuseTheirShapeInEveryFieldKind)
{
    ProjectFileState app;
    struct Kind {
        const char* name;
        // Version 0 holds vertices as V elements and version 1 as a VertList, so the row for
        // vertex elements needs the older one.
        int version;
        const char* element; // %1 is the number
        const char* said;    // "<field> of the <type>"
    };
    const Kind kinds[] = {
        {"attribute", 1, R"(<Shape Type="Rect" W="%1" H="10"><XForm>1 0 0 1 0 0</XForm></Shape>)", "size of the Rect"},
        {"corner radius", 1, R"(<Shape Type="Rect" W="10" H="10" Cr="%1"><XForm>1 0 0 1 0 0</XForm></Shape>)",
         "size of the Rect"},
        {"percentage", 1, R"(<Shape Type="Rect" W="10" H="10" PowerScale="%1"><XForm>1 0 0 1 0 0</XForm></Shape>)",
         "power scale of the Rect"},
        {"transform", 1, R"(<Shape Type="Ellipse" Rx="3" Ry="3"><XForm>%1 0 0 1 0 0</XForm></Shape>)",
         "transform of the Ellipse"},
        {"position", 1, R"(<Shape Type="Ellipse" Rx="3" Ry="3"><XForm>1 0 0 1 0 %1</XForm></Shape>)",
         "position of the Ellipse"},
        // (A decimal comma cannot be told from the comma between a tab's
        // coordinates: "1,5,3" is no pair and is dropped as before.)
        {"tab", 1, R"(<Shape Type="Rect" W="10" H="10"><XForm>1 0 0 1 0 0</XForm><Tabs>1,2 %1,3 </Tabs></Shape>)",
         "tab position of the Rect"},
        {"vertex list", 1,
         R"(<Shape Type="Path"><XForm>1 0 0 1 0 0</XForm><VertList>V%1 0V5 5</VertList><PrimList>L0 1</PrimList></Shape>)",
         "vertex position of the Path"},
        {"control point", 1,
         R"(<Shape Type="Path"><XForm>1 0 0 1 0 0</XForm><VertList>V0 0c0x%1V5 5</VertList><PrimList>B0 1</PrimList></Shape>)",
         "vertex position of the Path"},
        {"vertex element", 0,
         R"(<Shape Type="Path"><XForm>1 0 0 1 0 0</XForm><V vx="0" vy="%1"/><V vx="5" vy="5"/><P T="L" p0="0" p1="1"/></Shape>)",
         "vertex position of the Path"},
        {"array", 1,
         R"(<Shape Type="VirtualArray" VArrayID="0" numCols="2" colSpace="%1"><XForm>1 0 0 1 0 0</XForm></Shape>)",
         "array spacing of the VirtualArray"},
        {"text", 1, R"(<Shape Type="Text" Font="NoSuchFont" Str="a" H="%1"><XForm>1 0 0 1 0 0</XForm></Shape>)",
         "text size or spacing of the Text"},
    };
    for (const Kind& k : kinds) {
        // The two overflows of a float, one overflow of a double, a hexadecimal text and a decimal
        // comma cover both reasons for refusal: the value is not finite, or the text is no number.
        for (const char* number : {"1e39", "-1e39", "0x10", "1,5", "1e400"}) {
            if (std::string(k.name) == "tab" && std::string(number) == "1,5")
                continue;
            SCOPED_TRACE(std::string(k.name) + " " + number);
            const QByteArray element = QString::fromLatin1(k.element).arg(QLatin1String(number)).toUtf8();
            // A plain rectangle after it shows that the rest is still read.
            auto read = ReadShapeListBytes(
                ShapeListXml(element + "\n" + R"(<Shape Type="Rect" W="4" H="4"><XForm>1 0 0 1 9 9</XForm></Shape>)",
                             k.version));
            // The one shape left is the plain rectangle behind the refused one, so a refusal does
            // not end the read.
            EXPECT_EQ(read->CountShapes(), 1);
            const QString said = QStringLiteral("the %1 ending at line").arg(QLatin1String(k.said));
            // The start and end of the message are matched and the line number between them is
            // left open, since some elements would end on other lines if they were written
            // differently.
            EXPECT_TRUE(std::any_of(read->loadMessages.cbegin(), read->loadMessages.cend(),
                                    [&](const QString& m) {
                                        return m.contains(said) && m.endsWith("the shape was not loaded");
                                    }))
                << read->loadMessages.join(" | ").toStdString();
        }
    }
    // The material height falls back to 0 with its message.
    for (const char* number : {"1e39", "0x10"}) {
        auto read = ReadProjectBytes(QByteArray(R"(<?xml version="1.0"?><KestreluxProject FormatVersion="1" MaterialHeight=")") +
                                     number + "\"></KestreluxProject>");
        // Here the bad number does not refuse anything: the project is read on with a usable
        // height.
        EXPECT_EQ(read->materialHeight, 0.0f) << number;
        EXPECT_TRUE(read->loadMessages.join(' ').contains("is not a finite number; 0 is used")) << number;
    }
}

TEST(ProjectFileShapes, TransformAndTabTexts)
{
    ProjectFileState app;
    Document doc;
    auto path = Polyline({{0, 0}, {10, 0}}, false);
    path->SetTransform(Matrix2x3(0.20116368f, 0, 0, 0.20116368f, 53.816063f, 74.197968f));
    path->SetTabs({Point2(12.5f, 0), Point2(30, 4.25f)}, true);
    const QByteArray xml = ShapeElement(doc, *path, 1);
    EXPECT_EQ(FirstElementText(xml, "XForm"), "0.20116368 0 0 0.20116368 53.816063 74.197968");
    // Each pair is followed by a blank, the last one too, so the text ends in one.
    EXPECT_EQ(FirstElementText(xml, "Tabs"), "12.5,0 30,4.25 ");

    auto read = ReadShapeListBytes(ShapeListXml(R"(<Shape Type="Rect" W="2" H="2">
<XForm>2 0 0 2</XForm>
<Tabs>1,2  3,4 5 6,7,8</Tabs>
</Shape>)"));
    // The transform has only four numbers, so the position stays at 0. Among the tabs "5" has no
    // partner and "6,7,8" has three parts; neither is a pair, so both are dropped, and the doubled
    // blank makes no empty tab.
    ASSERT_EQ(read->CountShapes(), 1);
    Shape* rect = read->GetFirstShape();
    EXPECT_EQ(rect->transform.m11, 2.0f);
    EXPECT_EQ(rect->transform.m22, 2.0f);
    EXPECT_EQ(rect->transform.dx, 0.0f);
    EXPECT_EQ(rect->tabs, (QVector<Point2>{Point2(1, 2), Point2(3, 4)}));
    // The file has no flag for it: tabs found in the text are enough to mark them as set by hand.
    EXPECT_TRUE(rect->manualTabs);
}

TEST(ProjectFileShapes, CommonAttributesAndLayerNumbers)
{
    ProjectFileState app;
    // A number outside the 32 layers puts the shape on the first cutting
    // layer, said; the two tool layers are read as they are.
    struct Case {
        const char* attributes;
        int layer;
        // Null where the number is accepted and no message may appear.
        const char* message;
    };
    // 32 is the first number past the end and 31 the last valid one, so the border is tested from
    // both sides. LayerIndex counts only when CutIndex is absent: with 5 and 2 given, 5 wins.
    for (const Case& c : {Case{R"(CutIndex="999999")", 0, "Layer 999999 does not exist (line 3); layer 0 used instead"},
                          Case{R"(CutIndex="44")", 0, "Layer 44 does not exist (line 3); layer 0 used instead"},
                          Case{R"(CutIndex="32")", 0, "Layer 32 does not exist (line 3); layer 0 used instead"},
                          Case{R"(CutIndex="-3")", 0, "Layer -3 does not exist (line 3); layer 0 used instead"},
                          Case{R"(CutIndex="31")", 31, nullptr}, Case{R"(CutIndex="30")", 30, nullptr},
                          Case{R"(LayerIndex="2")", 2, nullptr}, Case{R"(CutIndex="5" LayerIndex="2")", 5, nullptr},
                          Case{"", 0, nullptr}}) {
        SCOPED_TRACE(c.attributes);
        auto doc = ReadShapeListBytes(ShapeListXml(QByteArray("<Shape Type=\"Rect\" W=\"1\" H=\"1\" ") + c.attributes
                                                + "><XForm>1 0 0 1 0 0</XForm></Shape>"));
        ASSERT_EQ(doc->CountShapes(), 1);
        EXPECT_EQ(doc->GetFirstShape()->layer, GetCutSetting(c.layer, false));
        // Joining the list compares all messages at once, so a second, unexpected message fails
        // the test too.
        EXPECT_EQ(doc->loadMessages.join(QLatin1Char('|')), QString::fromUtf8(c.message ? c.message : ""));
    }

    auto doc = ReadShapeListBytes(ShapeListXml(R"(<Shape Type="Group" Locked="1" PowerScale="50" CutOrder="3">
<XForm>1 0 0 1 0 0</XForm>
<Children><Shape Type="Ellipse" Rx="2" Ry="1" Locked="1"><XForm>1 0 0 1 0 0</XForm></Shape></Children>
</Shape>)"));
    // The count includes members of groups: the group and its ellipse make 2.
    ASSERT_EQ(doc->CountShapes(), 2);
    auto* group = static_cast<GroupShape*>(doc->GetFirstShape());
    EXPECT_TRUE(group->locked);
    // The file holds a percentage and the shape a fraction, so 50 is read as 0.5.
    EXPECT_EQ(group->powerScale, 0.5f);
    EXPECT_EQ(group->cutOrder, 3u);
    EXPECT_FALSE(group->FirstChild()->locked) << "a member's lock is not read";
    EXPECT_EQ(group->FirstChild()->parent, group);

    // A scale of 1 writes no PowerScale; 0.5 writes 50.
    Document out;
    RectShape r(1, 1);
    EXPECT_FALSE(ShapeElement(out, r, 1).contains("PowerScale"));
    r.powerScale = 0.5f;
    EXPECT_EQ(ElementsNamed(ShapeElement(out, r, 1), "Shape")[0].value("PowerScale"), "50");
}

TEST(ProjectFileShapes, UnknownTypeIsReportedWithItsLineAndSkippedWhole)
{
    ProjectFileState app;
    const QByteArray file = "<?xml version=\"1.0\"?>\n<KestreluxShapes FormatVersion=\"1\">\n"
                            "<Shape Type=\"Rect\" W=\"1\" H=\"1\"><XForm>1 0 0 1 0 0</XForm></Shape>\n"
                            "\n\n\n"
                            "<Shape Type=\"Circle\" R=\"3\"><XForm>1 0 0 1 0 0</XForm><Children/></Shape>\n"
                            "<Shape><XForm>1 0 0 1 0 0</XForm><Children><Shape Type=\"Rect\"><XForm/></Shape></Children></Shape>\n"
                            "</KestreluxShapes>\n";
    auto doc = ReadShapeListBytes(file);
    EXPECT_EQ(doc->loadMessages, QStringList{"bad shape type Circle in file at line 7"});
    // The first rectangle, the group and the rectangle inside it. The Circle adds nothing, and its
    // own child element does not disturb the shapes after it.
    ASSERT_EQ(doc->CountShapes(), 3);
    EXPECT_EQ(doc->GetLastShape()->GetType(), ShapeType::Group) << "no Type reads as a group";
}

TEST(ProjectFileShapes, ShapesOfEveryGeometryTypeKeepTheirValues)
{
    ProjectFileState app;
    Document doc;
    // The sizes used here are sums of a few powers of two, so they are exact both as floats and as
    // short decimal texts and can be compared with EXPECT_EQ after the round trip.
    auto rect = std::make_unique<RectShape>(2.5f, 1.25f, 0.5f);
    rect->layer = GetCutSetting(3, false);
    rect->GetPath()->startVertex = 2;
    rect->GetPath()->cutDirection = 1;
    auto ellipse = std::make_unique<EllipseShape>(3.0f, 1.5f);
    auto polygon = std::make_unique<PolygonShape>(4.0f, 2.0f, 7);
    polygon->SetTransform(Matrix2x3(0, 1, -1, 0, 10, 20));
    doc.AddShape(std::move(rect), true);
    doc.AddShape(std::move(ellipse), true);
    doc.AddShape(std::move(polygon), true);

    // The same document is written in both formats, so neither may lose a value that the other
    // keeps.
    for (const int version : {0, 1}) {
        SCOPED_TRACE(version);
        auto back = ReadProjectBytes(WriteProjectBytes(doc, version));
        ASSERT_EQ(back->CountShapes(), 3);
        // The casts rely on the shapes coming back in the order they were added: rectangle,
        // ellipse, polygon.
        auto* r = static_cast<RectShape*>(back->GetFirstShape());
        EXPECT_EQ(r->halfWidth, 2.5f);
        EXPECT_EQ(r->halfHeight, 1.25f);
        EXPECT_EQ(r->cornerRadius, 0.5f);
        EXPECT_EQ(r->layer, GetCutSetting(3, false));
        EXPECT_EQ(r->GetPath()->startVertex, 2);
        EXPECT_EQ(r->GetPath()->cutDirection, 1);
        auto* e = static_cast<EllipseShape*>(r->Next());
        EXPECT_EQ(e->rx, 3.0f);
        EXPECT_EQ(e->ry, 1.5f);
        auto* p = static_cast<PolygonShape*>(e->Next());
        EXPECT_EQ(p->sides, 7);
        EXPECT_EQ(p->ry, 2.0f);
        EXPECT_EQ(p->transform.ToQTransform(), QTransform(0, 1, -1, 0, 10, 20));
    }
}

TEST(ProjectFileShapes, SharedListsAreWrittenOnceAndReadByNumber)
{
    ProjectFileState app;
    Document doc;
    doc.SetPathDataSharing(true);
    auto first = Polyline({{0, 0}, {4, 0}, {4, 4}}, true);
    // A copy with the same lists but another transform: sharing is about vertices and prims, so
    // the shift must not give it lists of its own.
    auto second = first->ClonePath();
    second->SetTransform(Matrix2x3::FromTranslation(Point2(10, 0)));
    auto other = Polyline({{0, 0}, {1, 1}}, false);
    doc.AddShape(std::move(first), true);
    doc.AddShape(std::move(second), true);
    doc.AddShape(std::move(other), true);

    const QByteArray bytes = WriteProjectBytes(doc, 1);
    const auto shapes = ElementsNamed(bytes, "Shape");
    ASSERT_EQ(shapes.size(), 3);
    EXPECT_TRUE(shapes[0].hasAttribute("VertID"));
    EXPECT_TRUE(shapes[0].hasAttribute("PrimID"));
    // Equal numbers are how the second path refers to the first one's lists, since its own element
    // carries no list text.
    EXPECT_EQ(shapes[0].value("VertID"), shapes[1].value("VertID"));
    EXPECT_EQ(shapes[0].value("PrimID"), shapes[1].value("PrimID"));
    EXPECT_FALSE(shapes[2].hasAttribute("VertID")) << "a list held by one path gets no number";
    // Three paths but two lists: one for the pair that shares and one for the path on its own.
    EXPECT_EQ(bytes.count("<VertList>"), 2);
    EXPECT_EQ(bytes.count("<PrimList>"), 2);

    // The file refers to lists by number whatever the setting of the reading document, so the
    // second path must get its lists back with sharing off as well.
    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing);
        Document back;
        back.SetPathDataSharing(sharing);
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_TRUE(back.ReadProject(&buffer));
        ASSERT_EQ(back.CountShapes(), 3);
        auto* a = static_cast<PathShape*>(back.GetFirstShape());
        auto* b = static_cast<PathShape*>(a->Next());
        EXPECT_EQ(a->verts.Items(), b->verts.Items());
        EXPECT_EQ(a->prims.Items(), b->prims.Items());
        EXPECT_EQ(b->prims.Size(), 3);
        // Equal contents could also be two copies, so the test asks whether both paths hold the
        // same array.
        EXPECT_TRUE(a->verts.SharesArrayWith(b->verts)) << "one array again after the read";
    }
}

TEST(ProjectFileShapes, ACopyOutsideTheDesignDoesNotMakeAListShared)
{
    // A pasted copy that was undone lives on in the undo list only: the
    // design's own path must be written as before the paste.
    ProjectFileState app;
    Document doc;
    doc.SetPathDataSharing(true);
    auto path = Polyline({{0, 0}, {4, 0}, {4, 4}}, true);
    // Made while the path is still outside the document and kept alive through the write, so the
    // same lists have a second holder that is not part of the design.
    std::unique_ptr<PathShape> held = path->ClonePath();
    doc.AddShape(std::move(path), true);
    // Registers the design's paths before the write, with the outside copy still alive, which is
    // when it could wrongly be counted as a second user.
    doc.RegisterAllPathData();
    const QByteArray bytes = WriteProjectBytes(doc, 1);
    EXPECT_FALSE(bytes.contains("VertID")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("PrimID")) << bytes.toStdString();
    // Back in the design it is shared again.
    doc.AddShape(std::move(held), true);
    const auto shapes = ElementsNamed(WriteProjectBytes(doc, 1), "Shape");
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_EQ(shapes[0].value("VertID"), shapes[1].value("VertID"));
    // Two missing attributes would also compare equal, so the number must be shown to exist.
    EXPECT_FALSE(shapes[0].value("VertID").isEmpty());
}

TEST(ProjectFileShapes, CalibrationGroupGivesBothPathsTheFirstPathsPrims)
{
    ProjectFileState app;
    const QByteArray file = ShapeListXml(R"(<Shape Type="Group">
<XForm>1 0 0 1 0 0</XForm>
<Children>
<Shape Type="Path" VertID="3" PrimID="2"><XForm>1 0 0 1 0 0</XForm><VertList>V50 100c0x1c1x1V50 0c0x1c1x1</VertList><PrimList>L0 1</PrimList></Shape>
<Shape Type="Path" VertID="7" PrimID="2"><XForm>1 0 0 1 0 0</XForm><VertList>V0 50c0x1c1x1V100 50c0x1c1x1</VertList></Shape>
</Children>
</Shape>)");
    // The second path has PrimID 2 but no PrimList, so its prims can only come from the first
    // path. As the number is part of the file, this has to work with sharing on and off.
    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing);
        Document doc;
        doc.SetPathDataSharing(sharing);
        QByteArray copy = file;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        ASSERT_TRUE(doc.ReadShapes(&buffer, false));
        ASSERT_EQ(doc.CountShapes(), 3);
        auto* group = static_cast<GroupShape*>(doc.GetFirstShape());
        auto* a = static_cast<PathShape*>(group->FirstChild());
        auto* b = static_cast<PathShape*>(a->Next());
        EXPECT_EQ(a->prims.Items(), (QVector<PathPrim>{PathPrim{0, 0, 1}}));
        // Only the prims are taken over. The vertex numbers 3 and 7 differ, so each path keeps the
        // points of its own list, which the x of 100 confirms.
        EXPECT_EQ(b->prims.Items(), a->prims.Items());
        EXPECT_EQ(b->verts[1].x, 100.0f);
        EXPECT_TRUE(doc.loadMessages.isEmpty());
    }
}

// The reader takes the vertex text straight from the XML reader's pieces:
// comments, references and child elements inside it read as the element's
// text would, a character beyond Latin-1 spoils only its own number.
TEST(ProjectFileShapes, VertexTextReadsAcrossCommentsReferencesAndChildElements)
{
    ProjectFileState app;
    struct Case {
        const char* verts;
        float x1; // x of the second vertex; NaN when the path is refused
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The XML reader may deliver an element's text in several parts, and a number can be split
    // between them: in the fourth case 9 and .5 must join to 9.5 and not become two numbers. The
    // Greek letter makes its number NaN, and that refuses the whole path.
    const Case cases[] = {
        {"V0 0V5 5", 5.0f},
        {"V0 0<!-- a note -->V7 5", 7.0f},
        {"V0 0&#86;8 5", 8.0f},                // 'V' given as a reference
        {"V0 0V9<?pi x?>.5 5", 9.5f},
        {"V0 0<Extra>V99 99</Extra>V6 5", 6.0f}, // a child element's text is skipped
        {"V0 0<![CDATA[V4 5]]>", 4.0f},
        {"V0 0V6\xce\xb1 5", nan},             // a Greek letter after the 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verts);
        const QByteArray file = ShapeListXml(
            QByteArray(R"(<Shape Type="Path"><XForm>1 0 0 1 0 0</XForm><VertList>)") + c.verts
            + "</VertList><PrimList>L0 1</PrimList></Shape>");
        Document doc;
        doc.SetPathDataSharing(true);
        QByteArray copy = file;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        // The result is not checked here, because one case expects its shape to be refused; the
        // shape and the messages below decide.
        doc.ReadShapes(&buffer, false);
        auto* path = static_cast<PathShape*>(doc.GetFirstShape());
        if (std::isnan(c.x1)) {
            // The refused path was the only shape in the file, so the document has no first shape.
            EXPECT_EQ(path, nullptr);
            EXPECT_FALSE(doc.loadMessages.isEmpty());
            continue;
        }
        ASSERT_NE(path, nullptr) << doc.loadMessages.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(path->verts.Size(), 2);
        EXPECT_EQ(path->verts[1].x, c.x1);
        EXPECT_EQ(path->verts[1].y, 5.0f);
    }
}

TEST(ProjectFileShapes, VirtualArraysFindTheirSourcesAfterTheRead)
{
    ProjectFileState app;
    app.prefs().MirrorX = true;
    Document doc;
    auto source = std::make_unique<RectShape>(1, 1);
    auto array = std::make_unique<ArrayShape>();
    array->grid.numCols = 3;
    array->grid.colSpace = 2.5f;
    // Takes a plain pointer before the rectangle moves into the document. Moving the unique_ptr
    // hands over ownership but leaves the object at its address, so the pointer stays valid.
    array->AddSources({source.get()});
    doc.AddShape(std::move(source), true);
    doc.AddShape(std::move(array), true);
    auto lonely = std::make_unique<ArrayShape>();
    doc.AddShape(std::move(lonely), true);

    const QByteArray bytes = WriteProjectBytes(doc, 1);
    const auto shapes = ElementsNamed(bytes, "Shape");
    ASSERT_EQ(shapes.size(), 2) << "an array without sources is not stored";
    // The array and its source carry the same number, and that is the only link between them in
    // the file.
    EXPECT_EQ(shapes[0].value("VArrayID"), "0");
    EXPECT_EQ(shapes[1].value("VArrayID"), "0");
    // An array has no layer of its own, so none is written, and after the read its layer is null.
    EXPECT_FALSE(shapes[1].hasAttribute("CutIndex"));
    EXPECT_FALSE(bytes.contains("VirtArray"));

    auto back = ReadProjectBytes(bytes);
    ASSERT_EQ(back->CountShapes(), 2);
    auto* readArray = static_cast<ArrayShape*>(back->GetLastShape());
    ASSERT_EQ(readArray->sources.size(), 1);
    // The source must be the rectangle of the document just read. The array can be linked only
    // once its source exists, so the number is turned into a pointer after the shapes are in.
    EXPECT_EQ(readArray->sources[0], back->GetFirstShape());
    EXPECT_EQ(readArray->grid.numCols, 3);
    EXPECT_EQ(readArray->grid.colSpace, 2.5f);
    EXPECT_EQ(readArray->layer, nullptr);
    EXPECT_TRUE(readArray->mirrorX) << "the file's mirror flags";
}
