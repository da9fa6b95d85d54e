#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

class PDFObject_Stream;

// How far one stream may grow when decoded. A few hundred bytes of deflate
// or zstd data can stand for gigabytes: the output of one stream stops at
// `maxOutput` and at `maxRatio` times its input, and that stream fails. The
// default suits an import the user waits for: the largest real page decodes
// to far less, and a bomb reaches it in a fraction of a second.
struct StreamLimits {
    qint64 maxOutput = 128ll * 1024 * 1024;
    qint64 maxRatio = 1000;
    // The cap for an input of this many bytes.
    qint64 CapFor(qint64 inputSize) const;
};

// Hexadecimal text up to the first character that is neither white space
// nor a digit; a lone last digit counts as followed by 0.
QByteArray AsciiHexDecode(const QByteArray& data);
// Base-85 text as PDF writes it ("z" for four zero bytes, "~>" to end).
QByteArray Ascii85Decode(const QByteArray& data);
// Appends the n - 1 leading bytes of a group of n digits (nothing below 2).
void Ascii85EmitGroup(quint32 value, int n, QByteArray& out);

// PDF's LZWDecode with the early code-width change.
class LzwDecoder
{
public:
    // False for a code outside the table or output past `cap`; `out` holds
    // what was decoded until then. Input that ends without the end code is
    // accepted.
    bool Decode(const char* input, int inputSize, QByteArray& out, qint64 cap);
    void ResetTable();
    // The last Decode stopped because its output would pass the cap.
    bool passedCap = false;

private:
    const uchar* data = nullptr;
    int size = 0;
    int bytePosition = 0;
    quint8 bitCount = 0;
    quint8 codeWidth = 9;
    quint32 bitBuffer = 0;
    quint8 maxCodeWidth = 12;
    int maxTableSize = 4096;
    std::vector<QByteArray> table;
};

// Runs the stream's "Filter" chain over its data once, in place; the chain's
// result, also kept in the stream's decoded flag. Image codings (DCT, CCITT)
// are left for the image reader. A stream whose output would pass the limits
// also puts the reason in `tooLarge` (when given and still empty).
bool DecodeStream(PDFObject_Stream& stream, const StreamLimits& limits, QString* tooLarge = nullptr);

// The PNG predictor of one byte: filter type, raw byte and its neighbours.
quint8 PngUnpredictByte(int type, quint8 raw, quint8 left, quint8 up, quint8 upLeft);
