/*
 * Rebuilds a job from its plain bytes and checks it against itself. Unscramble runs first when the
 * bytes come from a saved file; Decode then walks the stream once, cutting it into commands,
 * looking each up in a fixed table and moving a current position along to form segments. Two
 * running totals, cut distance per axis and the sum of bytes, are compared with the footer values
 * only after the last command. Find and Codes work on the finished RdFile.
 */
#include "support/rdfiledecoder.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <cstdlib>

namespace {

// Plain char may be signed, in which case a byte such as 0x88 would be negative and pass every
// test for being below 0x80. The cast gives 0 to 255.
quint8 U(const QByteArray& b, int i) { return static_cast<quint8>(b[i]); }

// Exchanges bits 0 and 7.
quint8 Swap07(quint8 b) { return static_cast<quint8>((b & 0x7E) | ((b & 1) << 7) | ((b >> 7) & 1)); }

// The first bytes of the two-byte codes.
const QSet<int>& TwoByteFirsts()
{
    static const QSet<int> set{0x80, 0xC6, 0xC9, 0xCA, 0xD8, 0xDA, 0xE5, 0xE6, 0xE7, 0xE8, 0xF1, 0xF2};
    return set;
}

// Operand counts allowed after each code.
const QMap<int, QList<int>>& Table()
{
    // Built once, on first use. A one-byte code is its own key; a two-byte code is first << 8 |
    // second, so DA 01 is 0xDA01. Decode forms its key the same way, and the two kinds cannot
    // collide because two-byte keys start at 0x8000.
    static const QMap<int, QList<int>> table = [] {
        QMap<int, QList<int>> t;
        auto one = [&t](int code, QList<int> lengths) { t.insert(code, lengths); };
        auto two = [&t](int a, int b, QList<int> lengths) { t.insert(a << 8 | b, lengths); };
        // Moves and cuts.
        one(0x88, {10}), one(0x89, {4}), one(0x8A, {2}), one(0x8B, {2});
        one(0xA8, {10}), one(0xA9, {4}), one(0xAA, {2}), one(0xAB, {2});
        // Immediate powers; C0 and C1 carry a laser number on the six-laser
        // model, and C1 a layer number in the table.
        one(0xC7, {2}), one(0xC2, {2}), one(0xC3, {2}), one(0xC0, {2, 3}), one(0xC1, {3, 4});
        one(0xEA, {1}), one(0xEB, {0}), one(0xD7, {0}), one(0xF0, {0});
        for (int b : {0x03, 0x04, 0x0B, 0x0C})
            two(0x80, b, {5});
        for (int b : {0x01, 0x02, 0x21, 0x22, 0x50, 0x51})
            two(0xC6, b, {2});
        for (int b : {0x10, 0x11, 0x12, 0x13})
            two(0xC6, b, {5});
        for (int b : {0x31, 0x32, 0x41, 0x42})
            two(0xC6, b, {3});
        two(0xC6, 0x60, {7});
        two(0xC9, 0x02, {5}), two(0xC9, 0x03, {5}), two(0xC9, 0x04, {6}), two(0xC9, 0x06, {6});
        for (int b : {0x01, 0x02, 0x03, 0x10, 0x22})
            two(0xCA, b, {1});
        two(0xCA, 0x06, {6}), two(0xCA, 0x30, {2}), two(0xCA, 0x41, {2});
        for (int b : {0x00, 0x10, 0x11, 0x12})
            two(0xD8, b, {0});
        two(0xDA, 0x01, {12});
        two(0xE5, 0x05, {5});
        two(0xE6, 0x01, {0});
        two(0xE7, 0x00, {0});
        for (int b : {0x03, 0x07, 0x50, 0x51, 0x13, 0x17, 0x23, 0x37, 0x06})
            two(0xE7, b, {10});
        two(0xE7, 0x04, {14}), two(0xE7, 0x08, {14}), two(0xE7, 0x05, {1}), two(0xE7, 0x09, {5});
        two(0xE7, 0x11, {1008}), two(0xE7, 0x12, {860});
        two(0xE7, 0x24, {1}), two(0xE7, 0x38, {1}), two(0xE7, 0x60, {1});
        for (int b : {0x52, 0x53, 0x61, 0x62})
            two(0xE7, b, {11});
        two(0xE7, 0x54, {6}), two(0xE7, 0x55, {6});
        for (int b : {0x00, 0x01, 0x02, 0x04})
            two(0xF1, b, {1});
        two(0xF1, 0x03, {10});
        two(0xF2, 0x00, {1}), two(0xF2, 0x01, {1}), two(0xF2, 0x07, {1});
        two(0xF2, 0x02, {10}), two(0xF2, 0x03, {10}), two(0xF2, 0x04, {10}), two(0xF2, 0x06, {10});
        two(0xF2, 0x05, {14});
        return t;
    }();
    return table;
}

QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

} // namespace

QByteArray RdFileDecoder::Unscramble(const QByteArray& bytes, quint8 key)
{
    QByteArray plain = bytes;
    // The steps must run in this order: subtract one, XOR with the key, exchange the bits. With
    // key 0x88, byte 0x51 becomes 0x50, then 0xD8, then 0x59. Byte 0x00 wraps to 0xFF at the
    // subtraction.
    for (char& c : plain)
        c = static_cast<char>(Swap07(static_cast<quint8>((static_cast<quint8>(c) - 1) ^ key)));
    return plain;
}

qint32 RdFileDecoder::Number35(const QByteArray& b, int at)
{
    // Unsigned, because five groups hold 35 bits and the top three must fall off the left end. 00
    // 00 00 07 68 gives 7 * 128 + 104 = 1000, and five bytes of 7F give -1. The caller ensures
    // that five bytes follow `at`.
    quint32 v = 0;
    for (int i = 0; i < 5; ++i)
        v = v << 7 | (U(b, at + i) & 0x7F);
    return static_cast<qint32>(v);
}

qint32 RdFileDecoder::Delta14(const QByteArray& b, int at)
{
    // Bit 13 is the sign, so the range is -8192 to 8191: 7F 7F is 16383, less 16384, which is -1.
    qint32 v = (U(b, at) & 0x7F) << 7 | (U(b, at + 1) & 0x7F);
    if (v & 0x2000)
        v -= 0x4000;
    return v;
}

bool RdFileDecoder::Decode(const QByteArray& plain, int model, RdFile& out, QString& error)
{
    // Clears results of an earlier call. After a failure further down, `out` still holds the
    // commands accepted up to that point.
    out = RdFile();
    if (plain.isEmpty() || U(plain, 0) < 0x80) {
        error = QStringLiteral("does not start with a command byte");
        return false;
    }
    qint32 x = 0;
    qint32 y = 0;
    qint64 byteSum = 0;
    // Minus one marks a footer value not met yet, so a job without that command skips its check.
    qint64 sumCommandBytes = -1;
    qint64 declaredSum = -1;
    qint64 declaredLength = -1;
    int at = 0;
    while (at < plain.size()) {
        const int start = at;
        int end = at + 1;
        while (end < plain.size() && U(plain, end) < 0x80)
            ++end;
        RdCommand c;
        c.offset = start;
        const int first = U(plain, start);
        int codeLength = 1;
        if (TwoByteFirsts().contains(first)) {
            // The second code byte is below 0x80 too, so the scan above has taken it in with the
            // operands. Without it, the key below would be read from the next command or past the
            // end.
            if (end - start < 2) {
                error = QStringLiteral("two-byte code cut short at %1").arg(start);
                return false;
            }
            codeLength = 2;
        }
        c.code = plain.mid(start, codeLength);
        c.operands = plain.mid(start + codeLength, end - start - codeLength);
        const int key = codeLength == 2 ? first << 8 | U(plain, start + 1) : first;
        const auto found = Table().find(key);
        if (found == Table().end()) {
            error = QStringLiteral("unknown command %1 at %2").arg(Hex(c.code)).arg(start);
            return false;
        }
        // The exact count is what lets the reads below go without bounds checks: A8 has ten
        // operands, so Number35(o, 5) ends on the last one.
        if (!found->contains(c.operands.size())) {
            error = QStringLiteral("command %1 at %2 has %3 operand bytes").arg(Hex(c.code)).arg(start).arg(c.operands.size());
            return false;
        }
        // The six-laser controller alone numbers its immediate powers.
        if (first == 0xC0 && (c.operands.size() == 3) != (model == 11)) {
            error = QStringLiteral("C0 at %1 does not fit model %2").arg(start).arg(model);
            return false;
        }
        const QByteArray& o = c.operands;
        // Takes the new position in µm and records the way from the old one in mm. The arguments
        // are worked out before x and y change, so both deltas start from the same point. Plain
        // moves shift the position but add nothing to the cut sums.
        auto segment = [&](bool cut, qint32 nx, qint32 ny) {
            RdSegment s;
            s.cut = cut;
            s.x0 = x / 1000.0;
            s.y0 = y / 1000.0;
            s.x1 = nx / 1000.0;
            s.y1 = ny / 1000.0;
            if (cut) {
                out.cutSumX += std::abs(nx - x);
                out.cutSumY += std::abs(ny - y);
            }
            out.segments.append(s);
            x = nx;
            y = ny;
        };
        switch (key) {
        case 0x88:
        case 0xA8:
            segment(key == 0xA8, Number35(o, 0), Number35(o, 5));
            break;
        case 0x89:
        case 0xA9:
            segment(key == 0xA9, x + Delta14(o, 0), y + Delta14(o, 2));
            break;
        case 0x8A:
        case 0xAA:
            segment(key == 0xAA, x + Delta14(o, 0), y);
            break;
        case 0x8B:
        case 0xAB:
            segment(key == 0xAB, x, y + Delta14(o, 0));
            break;
        case 0xDA01:
            // The twelve operands are 06 20 followed by the same five-byte length twice.
            if (U(o, 0) != 0x06 || U(o, 1) != 0x20) {
                error = QStringLiteral("DA 01 at %1 is not the cut length").arg(start);
                return false;
            }
            if (Number35(o, 2) != Number35(o, 7)) {
                error = QStringLiteral("the two cut lengths differ");
                return false;
            }
            declaredLength = Number35(o, 2);
            out.hasCutLength = true;
            break;
        case 0xE505:
            // The unsigned step keeps a sum of 2^31 or more from turning negative and passing for
            // an absent one.
            declaredSum = static_cast<quint32>(Number35(o, 0));
            // The declared sum leaves out its own command, so these bytes are kept apart and
            // subtracted at the end.
            sumCommandBytes = 0;
            for (int i = start; i < end; ++i)
                sumCommandBytes += U(plain, i);
            out.hasByteSum = true;
            break;
        default:
            break;
        }
        for (int i = start; i < end; ++i)
            byteSum += U(plain, i);
        out.commands.append(c);
        at = end;
    }
    if (out.commands.isEmpty() || out.commands.last().code != QByteArray(1, char(0xD7))) {
        error = QStringLiteral("the file does not end with D7");
        return false;
    }
    // Each axis is cut down to whole mm before adding: 1500 µm in X and 1700 µm in Y make 1 + 1 =
    // 2, not 3.
    if (declaredLength >= 0 && declaredLength != out.cutSumX / 1000 + out.cutSumY / 1000) {
        error = QStringLiteral("cut length %1 declared, %2 cut").arg(declaredLength).arg(out.cutSumX / 1000 + out.cutSumY / 1000);
        return false;
    }
    // Only the low 32 bits are compared, which is all the five operand bytes can carry.
    if (declaredSum >= 0 && declaredSum != ((byteSum - sumCommandBytes) & 0xFFFFFFFF)) {
        error = QStringLiteral("byte sum %1 declared, %2 found").arg(declaredSum).arg(byteSum - sumCommandBytes);
        return false;
    }
    return true;
}

QList<RdCommand> RdFileDecoder::Find(const RdFile& file, const QByteArray& code)
{
    QList<RdCommand> found;
    for (const RdCommand& c : file.commands) {
        // The whole code must match: D8 alone does not find D8 12.
        if (c.code == code)
            found.append(c);
    }
    return found;
}

QStringList RdFileDecoder::Codes(const RdFile& file)
{
    QStringList codes;
    for (const RdCommand& c : file.commands)
        codes.append(Hex(c.code));
    return codes;
}
