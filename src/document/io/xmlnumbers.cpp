#include "document/io/xmlnumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

QString FormatRealG(double value, int digits)
{
    // std::to_chars with a precision is defined as printf in the "C" locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (result.ec != std::errc())
        return QStringLiteral("0");
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

namespace {

// The longest prefix of s[begin, n) that has the shape of a decimal
// number; digits tells whether any mantissa digit was seen.
size_t NumberPrefix(const char* s, size_t n, size_t begin, bool& digits)
{
    size_t i = begin;
    digits = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return begin;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        const size_t firstDigit = j;
        while (j < n && s[j] >= '0' && s[j] <= '9')
            ++j;
        if (j > firstDigit)
            i = j;
    }
    return i;
}

// Converts s[begin, end) that NumberPrefix accepted; 0 on overflow.
float ConvertDecimal(const char* s, size_t begin, size_t end)
{
    if (begin < end && s[begin] == '+')
        ++begin;
    float value = 0.0f;
    const auto result = std::from_chars(s + begin, s + end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0f;
    return value;
}

// The Latin-1 bytes of text[begin, end) in `small` when they fit, else in
// `large`; characters beyond Latin-1 become '?', as QString::toLatin1 gives.
const char* Latin1Token(const QString& text, int begin, int end, char (&small)[64], std::string& large)
{
    const int n = end - begin;
    char* out = small;
    if (n >= int(sizeof small)) {
        large.resize(size_t(n));
        out = &large[0];
    }
    const QChar* in = text.constData() + begin;
    for (int i = 0; i < n; ++i) {
        const ushort u = in[i].unicode();
        out[i] = u < 0x100 ? char(u) : '?';
    }
    return out;
}

bool IsStop(QChar c, const char* stops)
{
    const ushort u = c.unicode();
    for (const char* p = stops; *p; ++p)
        if (u == ushort(uchar(*p)))
            return true;
    return false;
}

// Moves past one optional space and returns the token's end.
int TokenBounds(const QString& text, int& pos, const char* stops)
{
    const int n = text.size();
    if (pos < n && text.at(pos) == QLatin1Char(' '))
        ++pos;
    int end = pos;
    while (end < n && !IsStop(text.at(end), stops))
        ++end;
    return end;
}

} // namespace

float ParseRealText(QStringRef text)
{
    const QStringRef trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0.0f;
    const QString lower = trimmed.toString().toLower();
    const bool negative = lower.startsWith(QLatin1Char('-'));
    const QString body = (negative || lower.startsWith(QLatin1Char('+'))) ? lower.mid(1) : lower;
    if (body == QLatin1String("inf") || body == QLatin1String("infinity"))
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    if (body == QLatin1String("nan"))
        return std::numeric_limits<float>::quiet_NaN();
    const std::string s = trimmed.toLatin1().toStdString();
    bool digits = false;
    const size_t end = NumberPrefix(s.data(), s.size(), 0, digits);
    if (!digits || end != s.size())
        return 0.0f;
    return ConvertDecimal(s.data(), 0, end);
}

bool TryParseIntText(QStringRef text, qint32& out)
{
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

qint32 ParseIntText(QStringRef text)
{
    qint32 v = 0;
    return TryParseIntText(text, v) ? v : 0;
}

float ParseListFloat(const QString& text, int& pos)
{
    const int end = TokenBounds(text, pos, " VcST");
    // Tokens are read in place: this runs for every coordinate of a file.
    char small[64];
    std::string large;
    const char* token = Latin1Token(text, pos, end, small, large);
    const size_t length = size_t(end - pos);
    pos = end;
    bool digits = false;
    const size_t numberEnd = NumberPrefix(token, length, 0, digits);
    if (!digits)
        return 0.0f;
    return ConvertDecimal(token, 0, numberEnd);
}

qint32 ParseListInt(const QString& text, int& pos)
{
    const int end = TokenBounds(text, pos, " LBNV");
    int i = pos;
    pos = end;
    bool negative = false;
    if (i < end && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < end; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            value = qint64(std::numeric_limits<qint32>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        value = std::numeric_limits<qint32>::max();
    return qint32(value);
}
