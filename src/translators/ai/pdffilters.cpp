/*
 * Undoes the filters of a PDF stream and holds back output that grows too far. DecodeStream
 * collects the filter names and runs them in order, each step taking the bytes left in the stream
 * by the one before. Inflate and LZW steps get their cap from StreamLimits::CapFor, computed from
 * the size of that step's own input; the two text decoders need none, as their output is bounded
 * by a small multiple of their input. LzwDecoder rebuilds its table and bit state on each Decode,
 * so one object can be used again. PngUnpredictByte stands apart and is not part of the chain.
 */
#include "translators/ai/pdffilters.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>

#include "foundation/boundedinflate.h"
#include "translators/ai/pdfobject.h"

qint64 StreamLimits::CapFor(qint64 inputSize) const
{
    // Comparing against the quotient avoids an overflowing product, and a ratio below 1 counts as
    // 1 in the division. With the defaults, 1000 input bytes may give 1,000,000, while 200,000 are
    // above 134,217 and get the full maxOutput.
    const qint64 byRatio = inputSize > maxOutput / std::max<qint64>(maxRatio, 1) ? maxOutput : inputSize * maxRatio;
    return std::min(maxOutput, byRatio);
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsPdfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '\0';
}

} // namespace

// Pairs digits across white space and stops at the first other character, normally '>'. "4A 5>"
// gives 0x4A and 0x50.
QByteArray AsciiHexDecode(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() / 2 + 1);
    int high = -1;
    for (char c : data) {
        if (IsPdfSpace(c))
            continue;
        const int v = HexValue(c);
        if (v < 0)
            break;
        if (high < 0) {
            high = v;
        } else {
            out.append(char(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0)
        out.append(char(high * 16));
    return out;
}

void Ascii85EmitGroup(quint32 value, int n, QByteArray& out)
{
    // The group is written highest byte first; five digits give four bytes and a single digit
    // gives none.
    for (int i = 0; i < n - 1 && i < 4; ++i)
        out.append(char((value >> (24 - 8 * i)) & 0xFF));
}

QByteArray Ascii85Decode(const QByteArray& data)
{
    // The powers of 85 from 85^4 down to 1, the first digit weighing the most.
    static const quint32 weights[5] = {52200625u, 614125u, 7225u, 85u, 1u};
    QByteArray out;
    out.reserve(data.size());
    quint32 value = 0;
    int n = 0;
    bool ended = false;
    for (char c : data) {
        if (IsPdfSpace(c))
            continue;
        if (c >= '!' && c <= 'u') {
            value += quint32(c - 33) * weights[n];
            if (++n == 5) {
                Ascii85EmitGroup(value, 5, out);
                value = 0;
                n = 0;
            }
        } else if (c == 'z') {
            out.append(4, '\0');
            value = 0;
            n = 0;
        } else {
            ended = true;
            break;
        }
    }
    // "5l~>" holds digits 20 and 75, worth 1090071875, whose top byte is 64. Adding 84 for each of
    // the three absent digits gives 1090685999, whose top byte is 65, the encoded 'A'. One digit
    // alone cannot carry a byte.
    if (ended && n >= 2) {
        // As if the group were completed with "u" digits: the kept bytes
        // are then those that were encoded.
        for (int k = n; k < 5; ++k)
            value += 84u * weights[k];
        Ascii85EmitGroup(value, n, out);
    }
    return out;
}

void LzwDecoder::ResetTable()
{
    table.clear();
    table.reserve(size_t(maxTableSize));
    for (int i = 0; i < 256; ++i)
        table.emplace_back(1, char(i));
    // Two empty entries hold the places of the clear code 256 and the end code 257, so that a code
    // is its own index and learned strings start at 258.
    table.emplace_back();
    table.emplace_back();
}

bool LzwDecoder::Decode(const char* input, int inputSize, QByteArray& out, qint64 cap)
{
    out.clear();
    passedCap = false;
    data = reinterpret_cast<const uchar*>(input);
    size = inputSize;
    bytePosition = 0;
    bitCount = 0;
    codeWidth = 9;
    bitBuffer = 0;
    ResetTable();
    // -1 means that no code has been read yet, so there is nothing to extend.
    int previous = -1;
    // Unread bits sit at the top of the 32-bit buffer. A byte is added only while at most 24 bits
    // are held, so it always fits below them.
    auto refill = [&] {
        while (bitCount <= 24 && bytePosition < size) {
            bitBuffer |= quint32(data[bytePosition++]) << (24 - bitCount);
            bitCount += 8;
        }
    };
    // The caller must have checked that `width` bits are held; otherwise the count would wrap
    // below zero.
    auto take = [&](int width) {
        const int code = int(bitBuffer >> (32 - width));
        bitBuffer <<= width;
        bitCount -= quint8(width);
        return code;
    };
    for (;;) {
        refill();
        // Input too short for even one 9-bit code, such as empty input, fails here.
        if (bitCount < codeWidth)
            return false;
        int code = take(codeWidth);
        if (code == 256) {
            // Clearing forgets the learned strings but keeps the 258 fixed entries. The code after
            // it is read at once because it must be a single byte (or the end code) and has no
            // earlier string to extend, so nothing is added to the table.
            table.resize(258);
            codeWidth = 9;
            refill();
            if (bitCount < codeWidth)
                return true;
            code = take(codeWidth);
            if (code == 257)
                return true;
            if (code >= 256) {
                qDebug() << "oops - LZW decode OOB error";
                return false;
            }
            out.append(table[size_t(code)]);
            previous = code;
        } else if (code == 257) {
            return true;
        } else {
            QByteArray entry;
            if (code < int(table.size())) {
                entry = table[size_t(code)];
            } else {
                // Only the code about to be added may be met before it is.
                if (previous < 0 || previous >= int(table.size()) || code > int(table.size())) {
                    qDebug() << "oops - LZW decode OOB error";
                    return false;
                }
                // The missing string must be the previous one plus its own first byte: after "ab"
                // it is "aba".
                entry = table[size_t(previous)];
                entry.append(entry.at(0));
            }
            // Checked before appending, so `out` does not pass the cap in this branch.
            if (qint64(out.size()) + entry.size() > cap) {
                passedCap = true;
                qWarning().noquote() << "An LZW stream would decode to more than" << cap << "bytes; it was left out";
                return false;
            }
            out.append(entry);
            // A full table learns nothing more and the width stays as it is until a clear code
            // arrives.
            if (previous >= 0 && int(table.size()) < maxTableSize) {
                if (previous >= int(table.size())) {
                    qDebug() << "oops - LZW decode OOB error";
                    return false;
                }
                QByteArray added = table[size_t(previous)];
                added.append(entry.isEmpty() ? '\0' : entry.at(0));
                table.push_back(added);
                int bits = 0;
                // Counting the bits of the size plus one widens codes one entry early: 510 entries
                // still give 9 bits, 511 give 10. The encoder makes the same early change, so
                // another formula would misread the codes that follow.
                for (int v = int(table.size()) + 1; v > 0; v >>= 1)
                    ++bits;
                codeWidth = quint8(std::min(bits, int(maxCodeWidth)));
                previous = code;
            } else if (previous < 0) {
                previous = code;
            }
        }
        if (qint64(out.size()) > cap)
            return false;
        if (bytePosition >= size && bitCount < codeWidth) {
            qDebug() << "Problem decoding LZ data - EOB not encountered";
            return true;
        }
    }
}

bool DecodeStream(PDFObject_Stream& stream, const StreamLimits& limits, QString* tooLarge)
{
    if (stream.decoded)
        return true;
    const PDFObject* filter = stream.dictionary ? stream.dictionary->Get("Filter") : nullptr;
    if (!filter) {
        stream.decoded = true;
        return true;
    }
    std::vector<QByteArray> names;
    if (filter->tag == PDFObject::Name) {
        names.push_back(static_cast<const PDFObject_Name*>(filter)->bytes);
    } else if (filter->tag == PDFObject::Array) {
        // The array's order is the decoding order. Strings are accepted as names, and elements of
        // other kinds are passed over.
        for (const auto& e : static_cast<const PDFObject_Array*>(filter)->elements) {
            if (e && e->tag == PDFObject::Name)
                names.push_back(static_cast<const PDFObject_Name*>(e.get())->bytes);
            else if (e && e->tag == PDFObject::String)
                names.push_back(static_cast<const PDFObject_String*>(e.get())->bytes);
        }
    }
    auto refuse = [&](qint64 cap) {
        if (tooLarge && tooLarge->isEmpty())
            *tooLarge = InflateFailureReason(InflateResult::TooLarge, cap);
    };
    bool result = true;
    for (const QByteArray& name : names) {
        if (name == "FlateDecode") {
            // Inflating is skipped once a step has failed, since its input would not be what the
            // encoder produced.
            if (!result)
                continue;
            QByteArray out;
            const qint64 cap = limits.CapFor(stream.data.size());
            const InflateResult inflated = BoundedInflate(CompressedFormat::Zlib, stream.data, cap, out);
            if (inflated != InflateResult::Done) {
                qDebug() << "Error: Failed to inflate stream";
                if (inflated == InflateResult::TooLarge)
                    refuse(cap);
                result = false;
            }
            stream.data = out;
        } else if (name == "ASCIIHexDecode") {
            stream.data = AsciiHexDecode(stream.data);
        } else if (name == "ASCII85Decode") {
            stream.data = Ascii85Decode(stream.data);
        } else if (name == "DCTDecode" || name == "CCITTFaxDecode") {
            // kept for the image reader
        } else if (name == "LZWDecode") {
            QByteArray out;
            LzwDecoder lzw;
            const qint64 cap = limits.CapFor(stream.data.size());
            result = lzw.Decode(stream.data.constData(), stream.data.size(), out, cap);
            if (lzw.passedCap)
                refuse(cap);
            stream.data = out;
        } else {
            qDebug().noquote() << "Unknown stream filter: " + QString::fromLatin1(name);
            // An unknown filter marks the failure and leaves the data as it is, while the loop
            // goes on to the next name.
            result = false;
        }
    }
    // Image codings do not count as failures, so a stream can be marked decoded while its data is
    // still DCT or CCITT coded.
    stream.decoded = result;
    return result;
}

// Sums wrap modulo 256, as the format expects. The caller supplies the neighbours, including those
// beyond the edge; type 0 and unknown types return the raw byte.
quint8 PngUnpredictByte(int type, quint8 raw, quint8 left, quint8 up, quint8 upLeft)
{
    switch (type) {
    case 1: return quint8(raw + left);
    case 2: return quint8(raw + up);
    // The neighbours are added as int so that the sum keeps its ninth bit: 200 and 100 average to
    // 150.
    case 3: return quint8(raw + (int(left) + int(up)) / 2);
    case 4: {
        const int p = int(left) + int(up) - int(upLeft);
        const int pa = std::abs(p - int(left));
        const int pb = std::abs(p - int(up));
        const int pc = std::abs(p - int(upLeft));
        // Picks the neighbour nearest to left + up - upLeft, with ties going to left, then up. For
        // 10, 20 and 12 the estimate is 18 and the distances are 8, 2 and 6, so up is used.
        const quint8 pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
        return quint8(raw + pred);
    }
    default: return raw;
    }
}
