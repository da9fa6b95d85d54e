#include "translators/ai/pdffilters.h"

#include <QDebug>

#include <algorithm>
#include <cstdlib>
#include <zlib.h>
#include <zstd.h>

#include "translators/ai/pdfobject.h"

qint64 StreamLimits::CapFor(qint64 inputSize) const
{
    const qint64 byRatio = inputSize > maxOutput / std::max<qint64>(maxRatio, 1) ? maxOutput : inputSize * maxRatio;
    return std::min(maxOutput, byRatio);
}

bool InflateZlib(const char* data, qint64 size, QByteArray& out, qint64 cap)
{
    out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    char buffer[2048];
    qint64 remaining = size;
    const char* next = data;
    bool ok = false;
    bool tooLarge = false;
    for (;;) {
        if (zs.avail_in == 0 && remaining > 0) {
            const uInt chunk = uInt(std::min<qint64>(remaining, 1 << 30));
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
            zs.avail_in = chunk;
            next += chunk;
            remaining -= chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        const int rc = inflate(&zs, Z_SYNC_FLUSH);
        const qint64 produced = qint64(sizeof buffer) - zs.avail_out;
        if (rc == Z_OK || rc == Z_STREAM_END) {
            if (qint64(out.size()) + produced > cap) {
                tooLarge = true;
                break;
            }
            out.append(buffer, int(produced));
        }
        if (rc == Z_OK)
            continue;
        if (rc == Z_STREAM_END)
            ok = true;
        else if (rc == Z_BUF_ERROR && zs.avail_in == 0 && remaining == 0 && produced == 0)
            ok = true; // a stream cut off before its end marker
        if (!ok && zs.msg)
            qDebug().noquote() << "zlib:" << zs.msg;
        break;
    }
    inflateEnd(&zs);
    if (tooLarge)
        qWarning().noquote() << "A compressed stream would decode to more than" << cap << "bytes; it was left out";
    if (!ok || tooLarge) {
        out.clear();
        return false;
    }
    out.squeeze();
    return true;
}

bool DecompressZStd(const char* data, qint64 size, QByteArray& out, qint64 cap)
{
    out.clear();
    if (size <= 0) {
        qDebug() << "ZStd input is empty";
        return false;
    }
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    if (!ctx) {
        qDebug() << "ZSTD_createDCtx() failed!";
        return false;
    }
    std::vector<char> piece(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{data, size_t(size), 0};
    size_t last = 1;
    bool ok = true;
    while (in.pos < in.size) {
        ZSTD_outBuffer o{piece.data(), piece.size(), 0};
        last = ZSTD_decompressStream(ctx, &o, &in);
        if (ZSTD_isError(last)) {
            qDebug().noquote() << "Error decompressing ZStd stream: " << ZSTD_getErrorName(last);
            ok = false;
            break;
        }
        if (qint64(out.size()) + qint64(o.pos) > cap) {
            qWarning().noquote() << "A compressed stream would decode to more than" << cap << "bytes; it was left out";
            ok = false;
            break;
        }
        out.append(piece.data(), int(o.pos));
        if (o.pos == 0 && last != 0 && in.pos == in.size)
            break;
    }
    // Flush what the decoder still holds once the input is used up.
    while (ok && last != 0) {
        ZSTD_outBuffer o{piece.data(), piece.size(), 0};
        last = ZSTD_decompressStream(ctx, &o, &in);
        if (ZSTD_isError(last)) {
            ok = false;
            break;
        }
        if (o.pos == 0)
            break;
        if (qint64(out.size()) + qint64(o.pos) > cap) {
            ok = false;
            break;
        }
        out.append(piece.data(), int(o.pos));
    }
    ZSTD_freeDCtx(ctx);
    if (ok && last != 0) {
        qDebug().noquote() << "ZStd EOF before end of stream: " << qulonglong(last);
        ok = false;
    }
    if (ok && out.isEmpty())
        ok = false;
    if (!ok)
        out.clear();
    return ok;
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
    for (int i = 0; i < n - 1 && i < 4; ++i)
        out.append(char((value >> (24 - 8 * i)) & 0xFF));
}

QByteArray Ascii85Decode(const QByteArray& data)
{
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
    table.emplace_back();
    table.emplace_back();
}

bool LzwDecoder::Decode(const char* input, int inputSize, QByteArray& out, qint64 cap)
{
    out.clear();
    data = reinterpret_cast<const uchar*>(input);
    size = inputSize;
    bytePosition = 0;
    bitCount = 0;
    codeWidth = 9;
    bitBuffer = 0;
    ResetTable();
    int previous = -1;
    auto refill = [&] {
        while (bitCount <= 24 && bytePosition < size) {
            bitBuffer |= quint32(data[bytePosition++]) << (24 - bitCount);
            bitCount += 8;
        }
    };
    auto take = [&](int width) {
        const int code = int(bitBuffer >> (32 - width));
        bitBuffer <<= width;
        bitCount -= quint8(width);
        return code;
    };
    for (;;) {
        refill();
        if (bitCount < codeWidth)
            return false;
        int code = take(codeWidth);
        if (code == 256) {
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
                entry = table[size_t(previous)];
                entry.append(entry.at(0));
            }
            if (qint64(out.size()) + entry.size() > cap) {
                qWarning().noquote() << "An LZW stream would decode to more than" << cap << "bytes; it was left out";
                return false;
            }
            out.append(entry);
            if (previous >= 0 && int(table.size()) < maxTableSize) {
                if (previous >= int(table.size())) {
                    qDebug() << "oops - LZW decode OOB error";
                    return false;
                }
                QByteArray added = table[size_t(previous)];
                added.append(entry.isEmpty() ? '\0' : entry.at(0));
                table.push_back(added);
                int bits = 0;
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

bool DecodeStream(PDFObject_Stream& stream, const StreamLimits& limits)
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
        for (const auto& e : static_cast<const PDFObject_Array*>(filter)->elements) {
            if (e && e->tag == PDFObject::Name)
                names.push_back(static_cast<const PDFObject_Name*>(e.get())->bytes);
            else if (e && e->tag == PDFObject::String)
                names.push_back(static_cast<const PDFObject_String*>(e.get())->bytes);
        }
    }
    bool result = true;
    for (const QByteArray& name : names) {
        if (name == "FlateDecode") {
            if (!result)
                continue;
            QByteArray out;
            if (!InflateZlib(stream.data.constData(), stream.data.size(), out, limits.CapFor(stream.data.size()))) {
                qDebug() << "Error: Failed to inflate stream";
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
            result = lzw.Decode(stream.data.constData(), stream.data.size(), out, limits.CapFor(stream.data.size()));
            stream.data = out;
        } else {
            qDebug().noquote() << "Unknown stream filter: " + QString::fromLatin1(name);
            result = false;
        }
    }
    stream.decoded = result;
    return result;
}

quint8 PngUnpredictByte(int type, quint8 raw, quint8 left, quint8 up, quint8 upLeft)
{
    switch (type) {
    case 1: return quint8(raw + left);
    case 2: return quint8(raw + up);
    case 3: return quint8(raw + (int(left) + int(up)) / 2);
    case 4: {
        const int p = int(left) + int(up) - int(upLeft);
        const int pa = std::abs(p - int(left));
        const int pb = std::abs(p - int(up));
        const int pc = std::abs(p - int(upLeft));
        const quint8 pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : upLeft);
        return quint8(raw + pred);
    }
    default: return raw;
    }
}
