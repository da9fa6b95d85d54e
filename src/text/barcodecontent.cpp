#include "text/barcodecontent.h"

#include <QVector>

namespace BarcodeContent {

bool IsUtf8(const QByteArray& bytes)
{
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        uint code = 0;
        uint least = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const uchar d = uchar(bytes[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

QString ToText(const QByteArray& bytes)
{
    // Sizes given: the QByteArray overloads stop at the first zero byte.
    return IsUtf8(bytes) ? QString::fromUtf8(bytes.constData(), bytes.size())
                         : QString::fromLatin1(bytes.constData(), bytes.size());
}

QByteArray FromText(const QString& text, const QByteArray& original)
{
    return IsUtf8(original) ? text.toUtf8() : text.toLatin1();
}

namespace {

// The byte positions before which a cut leaves whole characters, in
// ascending order, from 1 to the size.
QVector<int> Boundaries(const QByteArray& bytes)
{
    const bool utf8 = IsUtf8(bytes);
    QVector<int> out;
    out.reserve(bytes.size());
    for (int i = 1; i <= bytes.size(); ++i)
        if (!utf8 || i == bytes.size() || (uchar(bytes[i]) & 0xC0) != 0x80)
            out.append(i);
    return out;
}

} // namespace

QByteArray Cut(const QByteArray& bytes, int limit)
{
    if (bytes.size() <= limit)
        return bytes;
    int n = std::max(0, limit);
    if (IsUtf8(bytes))
        while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
            --n;
    return bytes.left(n);
}

QByteArray FitEncoder(const BarcodeRenderer::Settings& settings, const QByteArray& bytes)
{
    if (bytes.isEmpty() || !BarcodeRenderer::RefusesAsTooLong(settings, bytes))
        return bytes;
    // Longer content never fits where shorter did not, so the longest start
    // that fits is found by halving.
    const QVector<int> cuts = Boundaries(bytes);
    int lo = -1;
    int hi = cuts.size() - 1; // known too long
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (BarcodeRenderer::RefusesAsTooLong(settings, bytes.left(cuts[mid])))
            hi = mid;
        else
            lo = mid;
    }
    // Nothing fits (a type of one fixed length): leave the refusal to the
    // encoder's own message.
    return lo < 0 ? bytes : bytes.left(cuts[lo]);
}

} // namespace BarcodeContent
