/*
 * Reads two binary job formats, OUT and UD5, into a list of commands and the segments they draw,
 * and fails with a message at the first thing that does not fit. Both decoders step through the
 * bytes with TakeCommand, which looks up each code's operand count in a table of the format, and
 * hand each command to a Tracker that follows the position and counts cuts. OUT is checked for its
 * length and check byte before its commands are read; UD5 checks its byte sum on the way and its
 * cut count and preview images at the end. Codes start with a byte that has bit 7 set and operands
 * do not, apart from some fixed header blocks of OUT.
 */
#include "support/dspjobfiledecoder.h"

#include <QHash>

namespace {

// A plain char may be signed, and then a byte such as 0xE2 would compare as negative.
quint8 U8(const QByteArray& b, int i) { return static_cast<quint8>(b[i]); }

QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }

// Reads one command of a table at `pos`; false at an unknown code or when
// the operands run past the end or hold a byte with bit 7 set.
bool TakeCommand(const QByteArray& b, int& pos, const QHash<QByteArray, int>& table, JobFileCommand& cmd,
                 QString& error)
{
    // The one-byte code is tried first, so a table must not hold both a one-byte code and a
    // two-byte code that starts with it: the longer one would never be found.
    QByteArray code = b.mid(pos, 1);
    int count = table.value(code, -1);
    if (count < 0) {
        code = b.mid(pos, 2);
        count = table.value(code, -1);
    }
    if (count < 0) {
        error = QStringLiteral("unknown command %1 at %2").arg(Hex(b.mid(pos, 2))).arg(pos);
        return false;
    }
    const int from = pos + code.size();
    if (from + count > b.size()) {
        error = QStringLiteral("command %1 at %2 cut short").arg(Hex(code)).arg(pos);
        return false;
    }
    for (int i = from; i < from + count; ++i) {
        if (U8(b, i) & 0x80) {
            error = QStringLiteral("operand byte %1 of %2 at %3").arg(i).arg(Hex(code)).arg(pos);
            return false;
        }
    }
    cmd.code = code;
    cmd.operands = b.mid(from, count);
    cmd.offset = pos;
    // Moved only on success; after an error `pos` still points at the command that failed.
    pos = from + count;
    return true;
}

// Follows moves and cuts; `signed35` for the OUT number form.
struct Tracker
{
    // The position is kept in whole thousandths, so that long runs of relative cuts add up without
    // rounding; only the stored segments are divided by 1000.
    qint64 x = 0, y = 0;
    bool signed35 = false;
    JobFile* file = nullptr;

    qint32 N(const QByteArray& o, int at) const
    {
        // Five groups of 7 bits, highest first, make 35 bits, of which the result keeps the low
        // 32: 0F 7F 7F 7F 7F is 0xFFFFFFFF and so -1.
        qint64 v = 0;
        for (int i = 0; i < 5; ++i)
            v = v << 7 | (U8(o, at + i) & 0x7F);
        if (signed35 && (v & (qint64(1) << 34)))
            v -= qint64(1) << 35;
        return static_cast<qint32>(static_cast<quint32>(v));
    }
    void Segment(bool cut, qint64 nx, qint64 ny)
    {
        file->segments.append({cut, x / 1000.0, y / 1000.0, nx / 1000.0, ny / 1000.0});
        // The end becomes the start of the next segment, and the base for the relative cuts A1, A2
        // and A3. The first segment starts at 0, 0.
        x = nx;
        y = ny;
    }
    bool Handle(const JobFileCommand& c)
    {
        const quint8 first = U8(c.code, 0);
        if (c.code.size() != 1)
            return false;
        switch (first) {
        case 0x80: Segment(false, N(c.operands, 0), N(c.operands, 5)); return true;
        // An absolute cut counts 1 and a relative one 2, so one A0 and two A1 give 5. DecodeUd5
        // compares this total with the count in the file.
        case 0xA0: Segment(true, N(c.operands, 0), N(c.operands, 5)); file->cutCount += 1; return true;
        case 0xA1:
            Segment(true, x + JobFileDecoder::Delta14(c.operands, 0), y + JobFileDecoder::Delta14(c.operands, 2));
            file->cutCount += 2;
            return true;
        case 0xA2: Segment(true, x + JobFileDecoder::Delta14(c.operands, 0), y); file->cutCount += 2; return true;
        case 0xA3: Segment(true, x, y + JobFileDecoder::Delta14(c.operands, 0)); file->cutCount += 2; return true;
        default: return false;
        }
    }
};

// Each row is a code in hex and the number of operand bytes that follow it.
QHash<QByteArray, int> Table(std::initializer_list<std::pair<const char*, int>> rows)
{
    QHash<QByteArray, int> t;
    for (const auto& r : rows)
        t.insert(QByteArray::fromHex(r.first), r.second);
    return t;
}

} // namespace

qint32 JobFileDecoder::Number35(const QByteArray& bytes, int at)
{
    // Example: 00 00 00 07 68 is 7 * 128 + 104 = 1000.
    quint32 v = 0;
    for (int i = 0; i < 5; ++i)
        v = v << 7 | (U8(bytes, at + i) & 0x7F);
    return static_cast<qint32>(v);
}

qint32 JobFileDecoder::Delta14(const QByteArray& bytes, int at)
{
    int v = (U8(bytes, at) & 0x7F) << 7 | (U8(bytes, at + 1) & 0x7F);
    // Bit 13 is the sign, so the range is -8192 to 8191: 7F 7F is 0x3FFF, less 0x4000 gives -1.
    if (v & 0x2000)
        v -= 0x4000;
    return v;
}

QList<JobFileCommand> JobFileDecoder::Find(const JobFile& file, const QByteArray& code)
{
    QList<JobFileCommand> found;
    for (const JobFileCommand& c : file.commands) {
        // Compares the whole code, so D8 alone does not find D8 10. The result keeps the file's
        // order and is empty when nothing matches.
        if (c.code == code)
            found.append(c);
    }
    return found;
}

bool JobFileDecoder::DecodeOut(const QByteArray& b, quint8 checkStart, JobFile& out, QString& error)
{
    // Cleared first, so that after a failure `out` holds only what this call had read by then.
    out = JobFile();
    // The prefix: E2 and the length, E2 01 and the name, C5 00 00.
    if (b.size() < 25 || U8(b, 0) != 0xE2 || U8(b, 6) != 0xE2 || U8(b, 7) != 0x01 || U8(b, 17) != 0xC5 ||
        U8(b, 18) != 0 || U8(b, 19) != 0) {
        error = QStringLiteral("no OUT prefix");
        return false;
    }
    // The field leaves out the 20 bytes of the prefix: a file of 1020 bytes states 1000.
    if (Number35(b, 1) != b.size() - 20) {
        error = QStringLiteral("length field %1, file length - 20 is %2").arg(Number35(b, 1)).arg(b.size() - 20);
        return false;
    }
    const int checkAt = b.size() - 4;
    // The last four bytes are E3 02 and two operand bytes; the OR tests bit 7 of both at once.
    if (U8(b, checkAt) != 0xE3 || U8(b, checkAt + 1) != 0x02 || (U8(b, checkAt + 2) | U8(b, checkAt + 3)) & 0x80) {
        error = QStringLiteral("no check command at the end");
        return false;
    }
    quint8 check = checkStart;
    // The XOR starts at the C5 of the prefix and stops before E3, so neither the length nor the
    // name is covered.
    for (int i = 17; i < checkAt; ++i)
        check ^= U8(b, i);
    // The check byte may have bit 7 set and is therefore split in two: 0xB4 is written as 01 34.
    const int written = U8(b, checkAt + 2) << 7 | U8(b, checkAt + 3);
    if (written != check) {
        error = QStringLiteral("check byte %1, computed %2").arg(written).arg(check);
        return false;
    }

    // The header: fixed blocks, some of them with operand bytes that are
    // themselves codes below 0x80 (0E), so it is read in its order.
    int pos = 20;
    // Matches one fixed block at `pos`, records it as a command and steps over it. The calls are
    // chained with ||, so they run in file order and stop at the first mismatch, whose message is
    // kept.
    auto expect = [&](const char* hex, int operands) {
        const QByteArray code = QByteArray::fromHex(hex);
        if (b.mid(pos, code.size()) != code || pos + code.size() + operands > b.size()) {
            error = QStringLiteral("header: %1 expected at %2").arg(QString::fromLatin1(hex)).arg(pos);
            return false;
        }
        out.commands.append({code, b.mid(pos + code.size(), operands), pos});
        pos += code.size() + operands;
        return true;
    };
    if (!expect("e3010002", 5) || !expect("e3010102", 5) || !expect("e3010002", 5) || !expect("e3010102", 5) ||
        !expect("000000000000000000", 0) || !expect("e303", 2) || !expect("e012", 2) || !expect("0e", 19) ||
        !expect("0e", 38) || !expect("dd", 2))
        return false;
    // An optional block, D1 with a second byte other than 0, may stand before the required D1 00;
    // its own bytes serve as the expected code.
    if (U8(b, pos) == 0xD1 && U8(b, pos + 1) != 0x00 && !expect(b.mid(pos, 2).toHex().constData(), 0))
        return false;
    if (!expect("d100", 0) || !expect("e005", 10) || !expect("e00c", 5) || !expect("e00e", 1) ||
        !expect("e00400010001", 10) || !expect("e006", 5) || !expect("e007", 5) || !expect("e008", 5) ||
        !expect("e009", 5) || !expect("e00a", 1) || !expect("e00b", 1))
        return false;

    const auto table = Table({{"e000", 0}, {"cd01", 1}, {"e011", 8}, {"c502", 5}, {"c504", 5}, {"c001", 2},
                              {"c002", 2}, {"c008", 2}, {"c003", 2}, {"c004", 2}, {"c005", 2}, {"c006", 2},
                              {"c009", 2}, {"80", 10}, {"82", 2}, {"c1", 2}, {"c2", 2}, {"a0", 10},
                              {"a1", 4}, {"a2", 2}, {"a3", 2}, {"d0", 0}});
    Tracker tracker;
    tracker.signed35 = true;
    tracker.file = &out;
    bool ended = false;
    while (pos < checkAt) {
        if (ended) {
            error = QStringLiteral("bytes after D0 at %1").arg(pos);
            return false;
        }
        JobFileCommand c;
        // The E3 at `checkAt` has bit 7 set, so operands that would run into the check command are
        // refused here.
        if (!TakeCommand(b, pos, table, c, error))
            return false;
        out.commands.append(c);
        tracker.Handle(c);
        // D0 ends the job; one more command before the check is an error on the next turn.
        ended = c.code == QByteArray("\xD0", 1);
    }
    if (!ended || pos != checkAt) {
        error = QStringLiteral("the body does not end with D0 before the check");
        return false;
    }
    return true;
}

bool JobFileDecoder::DecodeUd5(const QByteArray& b, JobFile& out, QString& error)
{
    out = JobFile();
    // The start block is 8 bytes of codes and the 5 operands of E8 05, the cut count, which is
    // read from offset 8 at the end. The loop below starts at 0 and reads the block again as
    // ordinary commands.
    if (!b.startsWith(QByteArray::fromHex("d812d800d401e805")) || b.size() < 14) {
        error = QStringLiteral("no UD5 start block");
        return false;
    }
    // D2 and D3 carry the two preview images as operands, 43264 and 18496 bytes, so a truncated
    // image fails as a command cut short.
    const auto table = Table({{"d812", 0}, {"d800", 0}, {"d401", 0}, {"e805", 5}, {"e806", 10}, {"e810", 5},
                              {"e816", 5}, {"e809", 10}, {"e803", 10}, {"e807", 10}, {"e811", 10}, {"e812", 10},
                              {"e804", 14}, {"e818", 10}, {"e813", 10}, {"e814", 1}, {"e819", 1}, {"e815", 10},
                              {"e817", 6}, {"e800", 0}, {"cb01", 1}, {"cb02", 2}, {"c802", 5}, {"c803", 5},
                              {"c900", 2}, {"c901", 2}, {"c902", 2}, {"cd00", 2}, {"cd01", 2}, {"cd02", 2},
                              {"cc12", 5}, {"cc13", 5}, {"80", 10}, {"d6", 0}, {"c6", 2}, {"c7", 2}, {"a0", 10},
                              {"a1", 4}, {"a2", 2}, {"a3", 2}, {"d810", 5}, {"d2", 208 * 208},
                              {"d3", 136 * 136}, {"de", 0}, {"dd00", 2}, {"dd07", 1}, {"dd01", 3}, {"dd02", 2},
                              {"dd18", 1}, {"dd03", 2}, {"dd04", 2}, {"dd05", 2}, {"dd06", 2}, {"dd13", 2},
                              {"dd14", 2}, {"dd15", 2}, {"dd16", 2}, {"dd17", 2}, {"dd7f", 0}, {"d0", 0}});
    Tracker tracker;
    tracker.file = &out;
    int pos = 0;
    bool summed = false, ended = false;
    while (pos < b.size()) {
        if (ended) {
            error = QStringLiteral("bytes after D0 at %1").arg(pos);
            return false;
        }
        // The palette runs up to the large image: three groups a colour.
        if (b.mid(pos, 2) == QByteArray::fromHex("d9d1")) {
            // This code has no fixed operand count and cannot be in the table; its operands last
            // until the next byte with bit 7 set. Six bytes make two colours, and seven are an
            // error.
            const int from = pos + 2;
            int end = from;
            while (end < b.size() && !(U8(b, end) & 0x80))
                ++end;
            if ((end - from) % 3 != 0) {
                error = QStringLiteral("palette of %1 bytes").arg(end - from);
                return false;
            }
            out.paletteSize = (end - from) / 3;
            out.commands.append({b.mid(pos, 2), b.mid(from, end - from), pos});
            pos = end;
            continue;
        }
        JobFileCommand c;
        if (!TakeCommand(b, pos, table, c, error))
            return false;
        out.commands.append(c);
        tracker.Handle(c);
        if (c.code == QByteArray::fromHex("d810")) {
            quint32 sum = 0;
            // The sum covers everything from offset 4 up to the D8 10 command itself, which is why
            // the command's offset is kept. Both sides are compared as unsigned 32-bit values.
            for (int i = 4; i < c.offset; ++i)
                sum += U8(b, i);
            if (static_cast<quint32>(Number35(c.operands, 0)) != sum) {
                error = QStringLiteral("byte sum %1, computed %2").arg(Number35(c.operands, 0)).arg(sum);
                return false;
            }
            summed = true;
        } else if (c.code == QByteArray("\xD2", 1)) {
            out.largeImage = c.operands;
        } else if (c.code == QByteArray("\xD3", 1)) {
            out.smallImage = c.operands;
        }
        ended = c.code == QByteArray("\xD0", 1);
    }
    // A file that merely runs out between two commands gets past the loop and is caught here.
    if (!ended || !summed) {
        error = QStringLiteral("no byte sum or no D0 at the end");
        return false;
    }
    // Compared only now, since the count stands at the start but the cuts are known after the
    // whole file is read.
    if (Number35(b, 8) != out.cutCount) {
        error = QStringLiteral("cut count %1, counted %2").arg(Number35(b, 8)).arg(out.cutCount);
        return false;
    }
    for (const QByteArray* image : {&out.largeImage, &out.smallImage}) {
        for (char c : *image) {
            const int index = static_cast<quint8>(c);
            // With two colours the indices 0, 1 and 127 pass and 2 fails. Checked after the loop,
            // so the palette and the images may come in either order; an image that did not occur
            // is empty and passes.
            if (index >= 0x80 || (index >= out.paletteSize && index != 127)) {
                error = QStringLiteral("preview index %1 with %2 colours").arg(index).arg(out.paletteSize);
                return false;
            }
        }
    }
    return true;
}
